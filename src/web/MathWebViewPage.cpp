// The pages MathWebView generates, and the text that goes into them.

#include "MathWebView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace tevu {

namespace {

// The page's colours for one scheme, in the order of the style sheet below.
struct PageColours {
    // Each field is a CSS colour string. styleSheet fills %1 to %8 from the first eight fields and
    // %9 to %15 from followUpSectionBorder onward, and uses userMessage and aiMessage only in the
    // conversation rules. No value may hold a "%" followed by a digit, because the second .arg
    // call rescans what the first one inserted.
    const char* bodyText;
    const char* strongText;
    const char* codeBackground;
    const char* border;
    const char* link;
    const char* rule;
    const char* shimmerBase;
    const char* shimmerHighlight;
    const char* userMessage;
    const char* aiMessage;
    const char* followUpSectionBorder;
    const char* followUpTitle;
    const char* followUpItemBorder;
    const char* followUpItemText;
    const char* followUpHoverBackground;
    const char* followUpHoverText;
    const char* followUpPressedBackground;
};

// Values are in field order: the third string is codeBackground, the ninth userMessage, and so on.
// A value out of place gives another element that colour, and no error is raised.
constexpr PageColours darkColours{
    "#ffffff", "#ffffff", "rgba(255,255,255,0.08)", "rgba(255,255,255,0.1)", "#6eb5ff", "rgba(255,255,255,0.15)",
    "rgba(255,255,255,0.06)", "rgba(255,255,255,0.15)", "#a8d4ff", "#98e898", "rgba(255,255,255,0.08)", "#777",
    "rgba(255,255,255,0.06)", "rgba(255,255,255,0.7)", "rgba(255,255,255,0.05)", "rgba(255,255,255,0.9)",
    "rgba(255,255,255,0.08)",
};

// Same field order as darkColours; pageHTML picks this set when isDarkMode is false.
constexpr PageColours lightColours{
    "#1a1a1a", "#000000", "rgba(0,0,0,0.06)", "rgba(0,0,0,0.12)", "#0055cc", "rgba(0,0,0,0.12)",
    "rgba(0,0,0,0.06)", "rgba(0,0,0,0.12)", "#0066cc", "#228822", "rgba(0,0,0,0.06)", "#888",
    "rgba(0,0,0,0.05)", "rgba(0,0,0,0.6)", "rgba(0,0,0,0.03)", "rgba(0,0,0,0.8)", "rgba(0,0,0,0.05)",
};

QString styleSheet(const PageColours& c, bool conversationRules)
{
    // The sheet's own percent signs ("100%;", "50%,") are followed by no digit, so .arg leaves
    // them alone. %3 and %4 occur several times, and every occurrence takes the same value. The
    // first .arg fills %1 to %9; the second fills the lowest markers left, %10 to %15, in argument
    // order.
    QString css = QStringLiteral(R"CSS(
* { margin: 0; padding: 0; box-sizing: border-box; }
body { font-family: -apple-system, BlinkMacSystemFont, 'SF Pro Text', 'Helvetica Neue', sans-serif; font-size: 13px; line-height: 1.5; color: %1; background: transparent; padding: 12px; -webkit-font-smoothing: antialiased; }
p { margin-bottom: 0.75em; }
p:last-child { margin-bottom: 0; }
h1, h2, h3, h4, h5, h6 { font-weight: 600; margin-top: 1.2em; margin-bottom: 0.5em; }
h1:first-child, h2:first-child, h3:first-child { margin-top: 0; }
h1 { font-size: 1.5em; }
h2 { font-size: 1.3em; }
h3 { font-size: 1.15em; }
strong, b { font-weight: 700; color: %2; }
code { font-family: 'SF Mono', Menlo, Monaco, monospace; font-size: 0.9em; background: %3; padding: 0.15em 0.4em; border-radius: 4px; border: 1px solid %4; }
pre { background: %3; padding: 12px; border-radius: 8px; overflow-x: auto; margin: 0.75em 0; border: 1px solid %4; }
pre code { background: none; padding: 0; border: none; font-size: 12px; }
a { color: %5; text-decoration: none; }
a:hover { text-decoration: underline; }
ul, ol { margin: 0.5em 0; padding-left: 1.5em; }
li { margin: 0.25em 0; }
blockquote { border-left: 3px solid %4; padding-left: 1em; margin: 0.75em 0; opacity: 0.85; }
hr { border: none; border-top: 1px solid %6; margin: 1em 0; }
table { border-collapse: collapse; margin: 0.75em 0; width: 100%; }
th, td { border: 1px solid %4; padding: 8px 12px; text-align: left; }
th { font-weight: 600; background: %3; }
.katex { font-size: 1.1em; }
.katex-display { margin: 0.75em 0; overflow-x: auto; overflow-y: hidden; }
.math-block { background: %3; padding: 12px; border-radius: 8px; margin: 0.75em 0; text-align: center; }
@keyframes shimmer { 0% { background-position: -200px 0; } 100% { background-position: 400px 0; } }
.shimmer-container { padding: 4px 0; }
.shimmer-line { height: 12px; border-radius: 6px; margin-bottom: 12px; background: linear-gradient(90deg, %7 0%, %8 50%, %7 100%); background-size: 400px 100%; animation: shimmer 1.4s ease-in-out infinite; }
.shimmer-line:nth-child(1) { width: 75%; animation-delay: 0s; }
.shimmer-line:nth-child(2) { width: 90%; animation-delay: 0.1s; }
.shimmer-line:nth-child(3) { width: 60%; animation-delay: 0.2s; }
.shimmer-line:nth-child(4) { width: 80%; animation-delay: 0.3s; }
.shimmer-line:nth-child(5) { width: 45%; animation-delay: 0.4s; }
.followup-section { margin-top: 20px; padding-top: 16px; border-top: 1px solid %9; }
.followup-title { font-size: 11px; font-weight: 500; color: %10; margin-bottom: 12px; text-transform: uppercase; letter-spacing: 0.8px; }
.followup-item { background: transparent; border: none; border-bottom: 1px solid %11; border-radius: 0; padding: 8px 4px; margin-bottom: 0; cursor: pointer; transition: all 0.12s ease; font-size: 12.5px; color: %12; display: flex; align-items: center; gap: 8px; }
.followup-item:last-child { border-bottom: none; }
.followup-item:hover { background: %13; color: %14; }
.followup-item:hover .followup-icon { transform: translateX(2px); opacity: 0.8; }
.followup-item:active { background: %15; }
.followup-icon { width: 12px; height: 12px; opacity: 0.4; flex-shrink: 0; transition: all 0.12s ease; }
.followup-icon svg { width: 100%; height: 100%; }
.followup-text { flex: 1; line-height: 1.3; }
)CSS")
                      .arg(c.bodyText, c.strongText, c.codeBackground, c.border, c.link, c.rule, c.shimmerBase,
                           c.shimmerHighlight, c.followUpSectionBorder)
                      .arg(c.followUpTitle, c.followUpItemBorder, c.followUpItemText, c.followUpHoverBackground,
                           c.followUpHoverText, c.followUpPressedBackground);
    // This string is numbered on its own, so its %1 to %3 take rule, userMessage and aiMessage.
    if (conversationRules) {
        css += QStringLiteral(".separator { border-top: 1px solid %1; margin: 1em 0; }\n"
                              ".user-msg { font-weight: 600; color: %2; }\n"
                              ".ai-msg { font-weight: 600; color: %3; }\n")
                   .arg(c.rule, c.userMessage, c.aiMessage);
    }
    return css;
}

// Scripts only from the bundled files, styles from them and inline (KaTeX writes style attributes), fonts
// from them, pictures only as data; nothing from the network, no forms, no frames, no plug-ins.
const char* const contentSecurityPolicy =
    "default-src 'none'; script-src qrc:; style-src qrc: 'unsafe-inline'; font-src qrc:; img-src data:; "
    "base-uri 'none'; form-action 'none'; frame-src 'none'; object-src 'none'; connect-src 'none'";

// A JSON value inside a script element: "<" never appears raw, so the text cannot close the element.
QString scriptDataLiteral(const QString& text)
{
    return MathWebView::scriptStringLiteral(text).value_or(QStringLiteral("\"\"")).replace(QLatin1Char('<'),
                                                                                          QLatin1String("\\u003c"));
}

// Builds the whole document with the shimmer placeholder lines shown and #content hidden. The text
// is carried as JSON in the initial-text script element, not as markup. Scripts and styles are
// named by relative paths, which the policy in %1 accepts only from qrc:.
QString pageHTML(bool isDarkMode, const QString& initialText, const QString& pageToken, bool conversationRules)
{
    const PageColours& colours = isDarkMode ? darkColours : lightColours;
    // One multi-argument .arg fills %1 to %4 in a single pass, so a "%1" inside the style sheet or
    // the initial text is not replaced again. The token is HTML-escaped because it sits in an
    // attribute value. The initial text needs no HTML escaping, since scriptDataLiteral keeps it
    // from closing its script element.
    return QStringLiteral(R"HTML(<!DOCTYPE html>
<html>
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<meta http-equiv="Content-Security-Policy" content="%1">
<meta name="tevu-page-token" content="%2">
<link rel="stylesheet" href="npm/katex/dist/katex.min.css">
<script src="npm/katex/dist/katex.min.js"></script>
<script src="npm/katex/dist/contrib/auto-render.min.js"></script>
<script src="npm/marked/marked.min.js"></script>
<link rel="stylesheet" href="npm/@highlightjs/cdn-assets/styles/github-dark.min.css">
<script src="npm/@highlightjs/cdn-assets/highlight.min.js"></script>
<script src="npm/dompurify/dist/purify.min.js"></script>
<style>%3</style>
</head>
<body>
<div id="shimmer" class="shimmer-container">
<div class="shimmer-line"></div>
<div class="shimmer-line"></div>
<div class="shimmer-line"></div>
<div class="shimmer-line"></div>
<div class="shimmer-line"></div>
</div>
<div id="content" style="display: none;"></div>
<div id="bottom-bar-spacer" style="height: 50px;"></div>
<script id="initial-text" type="application/json">%4</script>
<script src="answer-page.js"></script>
</body>
</html>
)HTML")
        .arg(QLatin1String(contentSecurityPolicy), pageToken.toHtmlEscaped(), styleSheet(colours, conversationRules),
             scriptDataLiteral(initialText));
}

}  // namespace

// A fixed resource URL; it does not vary with colour scheme or page kind.
QUrl MathWebView::pageURL()
{
    return QUrl(QStringLiteral("qrc:/tevu/web/answer.html"));
}

// The same page as followUpPageHTML, except that the style sheet adds the .separator, .user-msg
// and .ai-msg rules.
QString MathWebView::answerPageHTML(bool isDarkMode, const QString& initialText, const QString& pageToken)
{
    return pageHTML(isDarkMode, initialText, pageToken, true);
}

QString MathWebView::followUpPageHTML(bool isDarkMode, const QString& initialText, const QString& pageToken)
{
    return pageHTML(isDarkMode, initialText, pageToken, false);
}

namespace {

// The text cut at its formula delimiters: pieces alternate prose, formula, prose, ... A "$$" pair is a
// display formula, a "$" pair on one line an inline one; an escaped "\$" is a dollar sign and a delimiter
// without its partner stays prose.
QList<QStringView> proseAndFormulas(QStringView text)
{
    // Invariant: pieces has an odd count, with prose at even indices and formulas, delimiters
    // included, at odd ones. The last piece is prose and may be empty. "a $x$ b" gives "a ",
    // "$x$", " b"; "cost $5" has no closing "$" and stays one prose piece.
    QList<QStringView> pieces;
    qsizetype proseStart = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u'\\') {
            // A backslash takes the next character with it, so "\$" never opens a formula. When
            // the backslash is the last character, i passes the end and the loop stops.
            i += 2;
            continue;
        }
        if (text[i] != u'$') {
            ++i;
            continue;
        }
        // "$$" is always read as a display opener, never as an empty inline formula.
        const bool display = i + 1 < text.size() && text[i + 1] == u'$';
        const qsizetype open = display ? 2 : 1;
        qsizetype close = -1;
        // The search for the close also skips escaped characters. An inline formula may not cross
        // a line break, but a display one may. For display, close is the first "$" of the closing
        // pair.
        for (qsizetype j = i + open; j < text.size(); ++j) {
            if (text[j] == u'\\') {
                ++j;
                continue;
            }
            if (!display && text[j] == u'\n')
                break;
            if (text[j] == u'$' && (!display || (j + 1 < text.size() && text[j + 1] == u'$'))) {
                close = j;
                break;
            }
        }
        // With no partner, the opening delimiter is stepped over and stays in the current prose
        // piece, and the scan goes on after it.
        if (close < 0) {
            i += open;
            continue;
        }
        // The formula slice runs from its opening "$" through its closing delimiter: "$$a$$" at i
        // = 0 gives close = 3 and length 3 + 2 - 0 = 5.
        pieces << text.sliced(proseStart, i - proseStart) << text.sliced(i, close + open - i);
        i = close + open;
        proseStart = i;
    }
    pieces << text.sliced(proseStart);
    return pieces;
}

}  // namespace

QString MathWebView::cleanLatex(const QString& markdown)
{
    // Bracket delimiters become dollars first, so proseAndFormulas only has to know "$" and "$$":
    // "\(x\)" becomes "$x$" and "\[x\]" becomes "$$x$$".
    QString text = markdown;
    text.replace(QLatin1String("\\("), QLatin1String("$"));
    text.replace(QLatin1String("\\)"), QLatin1String("$"));
    text.replace(QLatin1String("\\["), QLatin1String("$$"));
    text.replace(QLatin1String("\\]"), QLatin1String("$$"));
    // In prose a stray backslash before a space or ":.,;" goes. Unicode white space, as the model's line
    // breaks and thin spaces may be any of it.
    static const QRegularExpression strayBackslash(QStringLiteral(R"(([a-zA-Z0-9_^{}]+)\\([\s:.,;]))"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    // Inside a formula the spacing commands (\, \; \: "\ ") are the formula's own; only a thin space
    // between digit groups becomes the comma it stands for (10\,000 reads 10,000).
    static const QRegularExpression digitGroupSpace(QStringLiteral(R"((?<=\d)\\,(?=\d))"));
    // If the pattern does not compile, the text comes back with only the delimiter conversion
    // done.
    if (!strayBackslash.isValid())
        return text;
    const QList<QStringView> pieces = proseAndFormulas(text);
    QString cleaned;
    // Neither replacement lengthens a piece: one drops a backslash, the other turns two characters
    // into one. So cleaned fits in text's size.
    cleaned.reserve(text.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Pieces are views into text, which stays unchanged until the loop ends; each is copied
        // before it is edited.
        QString piece = pieces.at(i).toString();
        if (i % 2 == 0)
            piece.replace(strayBackslash, QStringLiteral("\\1\\2"));
        else
            piece.replace(digitGroupSpace, QStringLiteral(","));
        cleaned += piece;
    }
    return cleaned;
}

std::optional<QString> MathWebView::scriptStringLiteral(const QString& text)
{
    // QJsonDocument writes only arrays or objects, so the string goes into a one-element array.
    // a"b is written ["a\"b"], and cutting off the brackets leaves "a\"b", a quoted JSON string
    // that is also a valid JavaScript string literal.
    const QByteArray encoded = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Output not of the form [...] yields nullopt instead of a half-formed literal.
    if (encoded.size() < 2 || !encoded.startsWith('[') || !encoded.endsWith(']'))
        return std::nullopt;
    return QString::fromUtf8(encoded.mid(1, encoded.size() - 2));
}

}  // namespace tevu
