#!/usr/bin/env python3
"""Writes the command bar benchmark's data: desktop entries, a clipboard history and snippets.

    bench/commandbar_fixture.py OUT [--apps 5000] [--clips 500] [--clip-size 10000] [--snippets 1000]

OUT/applications/*.desktop   freedesktop desktop entries (point XDG_DATA_HOME at OUT for any launcher)
OUT/clipboard-history.json   a JSON array of {id, content, timestamp, sourceApp}, newest first
                             (timestamp: seconds since 2001-01-01 UTC)
OUT/snippets.json            a JSON array of {id, keyword, expansion, name}
OUT/clipboard.txt            the same clipboard entries, one per line with line feeds escaped as \\n,
                             for launchers and clipboard managers that import plain text

The data is the same at every run (fixed seed), so figures of different programs can be compared.
"""
import argparse
import json
import os
import random
import uuid

WORDS = ("Studio Code Editor Player Viewer Manager Browser Terminal Office Writer Photo Music Video Mail "
         "Calendar Notes Maps Weather Clock System Monitor Disk Network Print Scanner Font Color Sound Game "
         "Chess Draw Paint Sheet Slide Book Reader Chat Voice Remote Backup Archive Search Tweak Power Battery "
         "Wallet Key Vault Console Debug Visual Vision Vista Vivid").split()
# Text moves between programs with accents, CJK and emoji.
EXTRA = ["café", "Grüße", "東京", "データ", "🙂", "naïve", "Ærø"]


def phrase(rng, count):
    return " ".join(rng.choice(WORDS) for _ in range(count))


def ident(rng):
    return str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()


def write_applications(out, rng, count):
    folder = os.path.join(out, "applications")
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        name = f"{phrase(rng, 2)} {i}"
        with open(os.path.join(folder, f"org.example.app{i}.desktop"), "w", encoding="utf-8") as f:
            f.write("[Desktop Entry]\nType=Application\n"
                    f"Name={name}\nGenericName={phrase(rng, 2)}\n"
                    f"Keywords={phrase(rng, 1)};{rng.choice(EXTRA)};\n"
                    f"Exec=app{i} %U\nIcon=app{i}\n")


def write_clipboard(out, rng, count, size):
    items = []
    now = 787_000_000.0  # late 2025, in seconds since 2001
    for i in range(count):
        content = ""
        while len(content) < size:
            content += phrase(rng, 12) + " " + rng.choice(EXTRA) + ".\n"
        items.append({"id": ident(rng), "content": content[:size], "timestamp": now - 60 * i,
                      "sourceApp": rng.choice(["Firefox", "Text Editor", "XTerm"])})
    with open(os.path.join(out, "clipboard-history.json"), "w", encoding="utf-8") as f:
        json.dump(items, f, ensure_ascii=False)
    with open(os.path.join(out, "clipboard.txt"), "w", encoding="utf-8") as f:
        for item in items:
            f.write(item["content"].replace("\\", "\\\\").replace("\n", "\\n") + "\n")


def write_snippets(out, rng, count):
    snippets = [{"id": ident(rng), "keyword": f";s{i}", "expansion": phrase(rng, 30), "name": phrase(rng, 2)}
                for i in range(count)]
    snippets.append({"id": ident(rng), "keyword": ";sig", "expansion": "Best regards,\nAda", "name": "Signature"})
    with open(os.path.join(out, "snippets.json"), "w", encoding="utf-8") as f:
        json.dump(snippets, f, ensure_ascii=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out")
    parser.add_argument("--apps", type=int, default=5000)
    parser.add_argument("--clips", type=int, default=500)
    parser.add_argument("--clip-size", type=int, default=10000)
    parser.add_argument("--snippets", type=int, default=1000)
    parser.add_argument("--seed", type=int, default=17)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    write_applications(args.out, rng, args.apps)
    write_clipboard(args.out, rng, args.clips, args.clip_size)
    write_snippets(args.out, rng, args.snippets)


if __name__ == "__main__":
    main()
