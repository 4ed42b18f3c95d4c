// Runs when the document is created, before any script of the page, in the page's own world, right after
// Qt's qwebchannel.js. It gives the page synchronous message handlers at once; the channel to the host comes
// up asynchronously, so messages posted before then wait in a queue and leave in order when it is up. Each
// message carries the page's token, by which the host knows it comes from the page it loaded. The host wraps
// this file in a function that receives TEVU_MESSAGE_NAMES, the names of the handlers it registered.
(function () {
    'use strict';
    var queue = [];
    var host = null;

    function pageToken() {
        var meta = document.querySelector('meta[name="tevu-page-token"]');
        return meta ? meta.getAttribute('content') : '';
    }

    function post(name, body) {
        if (host)
            host.post(pageToken(), name, body);
        else
            queue.push([pageToken(), name, body]);
    }

    var handlers = {};
    TEVU_MESSAGE_NAMES.forEach(function (name) {
        handlers[name] = Object.freeze({ postMessage: function (body) { post(name, body); } });
    });
    Object.defineProperty(window, 'tevuMessageHandlers', { value: Object.freeze(handlers) });

    function connect() {
        if (typeof qt === 'undefined' || !qt.webChannelTransport) {
            setTimeout(connect, 0);
            return;
        }
        new QWebChannel(qt.webChannelTransport, function (channel) {
            host = channel.objects.tevuPageMessages;
            queue.forEach(function (message) { host.post(message[0], message[1], message[2]); });
            queue = [];
        });
    }
    connect();
})();
