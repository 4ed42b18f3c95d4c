// The answer renderer page's own script. The host (MathWebView) generates the page around it and calls the
// global functions below with the whole answer as a JSON string literal. Model output is untrusted: the HTML
// that marked makes is sanitised before it reaches the document, and KaTeX runs without trusted commands.
'use strict';

var fullContent = '';

marked.setOptions({ breaks: true, gfm: true });

// Maths inside code is shown as written: the placeholders below were put in before the markdown was parsed,
// so inside code they arrive as text.
var placeholderPattern = /<span data-math-block="(\d+)" data-display="(true|false)"><\/span>/g;

// The answer with its formulas taken out: each becomes an empty placeholder element that marked passes
// through, so that the markdown parser never sees the TeX.
function extractMaths(markdown) {
    var mathBlocks = [];
    var text = markdown.replace(/\$\$([\s\S]*?)\$\$/g, function (match, content) {
        mathBlocks.push({ type: 'display', content: content });
        return '<span data-math-block="' + (mathBlocks.length - 1) + '" data-display="true"></span>';
    });
    text = text.replace(/\$([^\$\n]+?)\$/g, function (match, content) {
        mathBlocks.push({ type: 'inline', content: content });
        return '<span data-math-block="' + (mathBlocks.length - 1) + '" data-display="false"></span>';
    });
    return { text: text, mathBlocks: mathBlocks };
}

// The HTML that marked made from the text, sanitised, with its formulas typeset and its code highlighted, in
// a detached element.
function renderParsed(html, mathBlocks) {
    var container = document.createElement('div');
    container.innerHTML = DOMPurify.sanitize(html);

    container.querySelectorAll('code').forEach(function (code) {
        if (code.textContent.indexOf('data-math-block') < 0)
            return;
        code.textContent = code.textContent.replace(placeholderPattern, function (match, index) {
            var block = mathBlocks[parseInt(index, 10)];
            if (!block)
                return match;
            return block.type === 'display' ? '$$' + block.content + '$$' : '$' + block.content + '$';
        });
    });

    container.querySelectorAll('[data-math-block]').forEach(function (element) {
        var block = mathBlocks[parseInt(element.getAttribute('data-math-block'), 10)];
        if (!block)
            return;  // a placeholder that the text itself spelled out
        var display = element.getAttribute('data-display') === 'true';
        try {
            var typeset = katex.renderToString(block.content.trim(), {
                displayMode: display,
                throwOnError: false,
                trust: false,
            });
            var wrapper = document.createElement(display ? 'div' : 'span');
            if (display)
                wrapper.className = 'math-block';
            wrapper.innerHTML = typeset;
            element.replaceWith(wrapper);
        } catch (error) {
            var source = document.createElement('code');
            source.textContent = block.content;
            element.replaceWith(source);
        }
    });

    highlightCodeBlocks(container);
    return container;
}

// The whole answer rendered at once, as HTML.
function renderContent(markdown) {
    var maths = extractMaths(markdown);
    return renderParsed(marked.parse(maths.text), maths.mathBlocks).innerHTML;
}

// A streamed answer is handed over whole after every piece, and rendering all of it each time costs more
// than a frame once the answer is long. So #content is kept as a list of top-level markdown blocks with the
// nodes each rendered to, and an update renders only the blocks whose source changed (in a stream, the last
// one or two) and replaces the nodes from the first changed block on. The nodes are the ones a whole render
// would make: blocks are balanced HTML, rendered the same alone as together. Raw HTML in the answer is not
// (an element opened in one block and closed in another), so such an answer is rendered whole.
var shownBlocks = [];    // [{ key, nodes }] in document order
var trailingNodes = [];  // the follow-up block after the answer, if any

var placeholderTag = /^(?:<span data-math-block="\d+" data-display="(?:true|false)">|<\/span>)$/;

function hasRawHtml(tokens) {
    var found = false;
    marked.walkTokens(tokens, function (token) {
        if (token.type === 'html' && !placeholderTag.test(token.raw.trim()))
            found = true;
    });
    return found;
}

// What a block's rendering depends on: its source, the formulas it refers to and the link definitions of
// the whole answer (a reference link resolves through a definition that may come later).
function blockKey(token, mathBlocks, linksKey) {
    var key = linksKey + '\u0000' + token.raw;
    token.raw.replace(/data-math-block="(\d+)"/g, function (match, index) {
        var block = mathBlocks[parseInt(index, 10)];
        key += '\u0000' + (block ? block.type + ':' + block.content : '');
        return match;
    });
    return key;
}

// The nodes the document makes of html, as setting innerHTML makes them: a rendered display formula sits
// in a paragraph only until it is parsed again, which closes the paragraph before it.
function parseNodes(html) {
    var template = document.createElement('template');
    template.innerHTML = html;
    return Array.prototype.slice.call(template.content.childNodes);
}

function removeNodes(nodes) {
    nodes.forEach(function (node) {
        if (node.parentNode)
            node.parentNode.removeChild(node);
    });
}

// Shows the answer in #content, followed by extraHtml (already safe) when there is one.
function showRendered(markdown, extraHtml) {
    var content = document.getElementById('content');
    removeNodes(trailingNodes);
    trailingNodes = [];

    var maths = extractMaths(markdown);
    var tokens = marked.lexer(maths.text);
    if (hasRawHtml(tokens)) {
        shownBlocks = [];
        content.innerHTML = renderContent(markdown) + extraHtml;
        return;
    }

    var linksKey = JSON.stringify(tokens.links || {});
    var keys = tokens.map(function (token) { return blockKey(token, maths.mathBlocks, linksKey); });
    var firstChanged = 0;
    while (firstChanged < keys.length && firstChanged < shownBlocks.length
           && shownBlocks[firstChanged].key === keys[firstChanged])
        ++firstChanged;

    // Blocks that only moved keep their nodes; a block that appears twice gets nodes of its own.
    var reusable = new Map();
    shownBlocks.slice(firstChanged).forEach(function (block) {
        removeNodes(block.nodes);
        if (!reusable.has(block.key))
            reusable.set(block.key, block.nodes);
    });
    if (firstChanged === 0)
        content.textContent = '';  // also what a whole render of an earlier answer left
    var blocks = shownBlocks.slice(0, firstChanged);
    var fragment = document.createDocumentFragment();
    for (var index = firstChanged; index < tokens.length; ++index) {
        var nodes = reusable.get(keys[index]);
        if (nodes) {
            reusable.delete(keys[index]);
        } else {
            var single = [tokens[index]];
            single.links = tokens.links;
            nodes = parseNodes(renderParsed(marked.parser(single), maths.mathBlocks).innerHTML);
        }
        nodes.forEach(function (node) { fragment.appendChild(node); });
        blocks.push({ key: keys[index], nodes: nodes });
    }
    content.appendChild(fragment);
    shownBlocks = blocks;

    trailingNodes = parseNodes(extraHtml);
    trailingNodes.forEach(function (node) { content.appendChild(node); });
}

// Code blocks in the named language when highlight.js knows it, otherwise in the language it guesses.
function highlightCodeBlocks(container) {
    container.querySelectorAll('pre code').forEach(function (code) {
        var named = /(?:^|\s)language-(\S+)/.exec(code.className);
        var source = code.textContent;
        var result = null;
        if (named && hljs.getLanguage(named[1])) {
            try {
                result = hljs.highlight(source, { language: named[1], ignoreIllegals: true });
            } catch (error) {
                result = null;
            }
        }
        if (!result)
            result = hljs.highlightAuto(source);
        code.innerHTML = result.value;
        code.classList.add('hljs');
    });
}

function showContent() {
    document.getElementById('shimmer').style.display = 'none';
    document.getElementById('content').style.display = 'block';
}

function setContent(markdown) {
    fullContent = markdown;
    if (markdown)
        showContent();
    showRendered(markdown, '');
    updateHeight();
}

function setContentWithFollowUps(markdown, suggestions) {
    fullContent = markdown;
    showContent();
    var hasSuggestions = Array.isArray(suggestions) && suggestions.length > 0;
    showRendered(markdown, hasSuggestions ? followUpBlock(suggestions) : '');
    setupFollowUpHandlers();
    updateHeight();
}

function appendContent(chunk) {
    fullContent += chunk;
    showContent();
    showRendered(fullContent, '');
    updateHeight();
}

function clearContent() {
    fullContent = '';
    shownBlocks = [];
    trailingNodes = [];
    var content = document.getElementById('content');
    content.innerHTML = '';
    document.getElementById('shimmer').style.display = 'block';
    content.style.display = 'none';
    updateHeight();
}

var arrowIcon = '<svg viewBox="0 0 16 16" fill="none" stroke="currentColor" stroke-width="1.5" '
    + 'stroke-linecap="round" stroke-linejoin="round"><path d="M3 8h10M9 4l4 4-4 4"/></svg>';

function followUpBlock(suggestions) {
    var html = '<div class="followup-section"><div class="followup-title">Related</div>';
    suggestions.forEach(function (suggestion, index) {
        html += '<div class="followup-item" data-index="' + index + '">'
            + '<span class="followup-icon">' + arrowIcon + '</span>'
            + '<span class="followup-text">' + escapeHtml(String(suggestion)) + '</span></div>';
    });
    return html + '</div>';
}

function escapeHtml(text) {
    var division = document.createElement('div');
    division.textContent = text;
    return division.innerHTML;
}

function setupFollowUpHandlers() {
    document.querySelectorAll('.followup-item').forEach(function (item) {
        item.addEventListener('click', function () {
            var index = parseInt(item.getAttribute('data-index'), 10);
            if (!isNaN(index))
                window.tevuMessageHandlers.followUpClicked.postMessage(index);
        });
    });
}

// The height of what the page shows, padding and spacer included. The body's scroll height never falls
// below the view's own height, so an owner that sizes itself from it could grow but never shrink.
function pageHeight() {
    return Math.ceil(document.body.getBoundingClientRect().height);
}

function updateHeight() {
    try {
        if (window.tevuMessageHandlers && window.tevuMessageHandlers.heightChanged)
            window.tevuMessageHandlers.heightChanged.postMessage(pageHeight());
    } catch (error) {
        // The height is a courtesy to the host; the page works without it.
    }
}

function scrollToBottom() {
    requestAnimationFrame(function () {
        window.scrollTo({ top: document.body.scrollHeight, behavior: 'instant' });
    });
}

// Follows the growing answer while the reader stays near its end.
function scrollToBottomIfNeeded() {
    var scrollTop = window.pageYOffset || document.documentElement.scrollTop;
    var windowHeight = window.innerHeight;
    var docHeight = document.body.scrollHeight;
    if (docHeight - scrollTop - windowHeight < 80)
        scrollToBottom();
}

(function showInitialText() {
    var initial = JSON.parse(document.getElementById('initial-text').textContent);
    if (initial)
        setContent(initial);
})();
