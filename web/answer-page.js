// The answer renderer page's own script. The host (MathWebView) generates the page around it and calls the
// global functions below with the whole answer as a JSON string literal. Model output is untrusted: the HTML
// that marked makes is sanitised before it reaches the document, and KaTeX runs without trusted commands.
'use strict';

var fullContent = '';

marked.setOptions({ breaks: true, gfm: true });

// Maths inside code is shown as written: the placeholders below were put in before the markdown was parsed,
// so inside code they arrive as text.
var placeholderPattern = /<span data-math-block="(\d+)" data-display="(true|false)"><\/span>/g;

function renderContent(markdown) {
    var mathBlocks = [];
    var text = markdown.replace(/\$\$([\s\S]*?)\$\$/g, function (match, content) {
        mathBlocks.push({ type: 'display', content: content });
        return '<span data-math-block="' + (mathBlocks.length - 1) + '" data-display="true"></span>';
    });
    text = text.replace(/\$([^\$\n]+?)\$/g, function (match, content) {
        mathBlocks.push({ type: 'inline', content: content });
        return '<span data-math-block="' + (mathBlocks.length - 1) + '" data-display="false"></span>';
    });

    var container = document.createElement('div');
    container.innerHTML = DOMPurify.sanitize(marked.parse(text));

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
    return container.innerHTML;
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
    document.getElementById('content').innerHTML = renderContent(markdown);
    updateHeight();
}

function setContentWithFollowUps(markdown, suggestions) {
    fullContent = markdown;
    showContent();
    var html = renderContent(markdown);
    if (Array.isArray(suggestions) && suggestions.length > 0)
        html += followUpBlock(suggestions);
    document.getElementById('content').innerHTML = html;
    setupFollowUpHandlers();
    updateHeight();
}

function appendContent(chunk) {
    fullContent += chunk;
    showContent();
    document.getElementById('content').innerHTML = renderContent(fullContent);
    updateHeight();
}

function clearContent() {
    fullContent = '';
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
