import QtQuick
import QtWebEngine
import QtWebChannel

// The web view of one MathWebView: a private off-the-record profile, a transparent page, no navigation of
// its own. The C++ host decides what may load and hears what the page does.
WebEngineView {
    id: view

    required property QtObject host

    anchors.fill: parent
    backgroundColor: "transparent"
    profile: WebEngineProfile {
        offTheRecord: true
        httpCacheType: WebEngineProfile.MemoryHttpCache
        persistentCookiesPolicy: WebEngineProfile.NoPersistentCookies
    }
    webChannel: WebChannel {}

    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false
    settings.localStorageEnabled: false
    settings.localContentCanAccessRemoteUrls: false
    settings.localContentCanAccessFileUrls: false
    settings.pluginsEnabled: false
    settings.errorPageEnabled: false
    settings.focusOnNavigationEnabled: false
    settings.hyperlinkAuditingEnabled: false
    settings.autoLoadIconsForPage: false

    onNavigationRequested: function (request) {
        if (view.host.acceptNavigation(request.url, request.navigationType, request.isMainFrame))
            request.accept()
        else
            request.reject()
    }
    onNewWindowRequested: function (request) {
        // Not opened here: a link with a target goes to the user's browser.
        view.host.openExternally(request.requestedUrl)
    }
    onLoadingChanged: function (loadingInfo) {
        view.host.loadingChanged(loadingInfo.status, loadingInfo.url, loadingInfo.errorString)
    }
    onContextMenuRequested: function (request) {
        request.accepted = true
    }
    onJavaScriptConsoleMessage: function (level, message, lineNumber, sourceID) {
        view.host.consoleMessage(level, message, lineNumber, sourceID)
    }
    onRenderProcessTerminated: function (terminationStatus, exitCode) {
        view.host.renderProcessTerminated(terminationStatus, exitCode)
    }

    function installMessageShim(source) {
        userScripts.collection = [{
            name: "tevu-message-shim",
            sourceCode: source,
            injectionPoint: WebEngineScript.DocumentCreation,
            worldId: WebEngineScript.MainWorld,
            runsOnSubFrames: false
        }]
    }

    function registerMessageObject(name, object) {
        webChannel.registerObject(name, object)
    }

    function evaluate(script, requestId) {
        runJavaScript(script, function (result) { view.host.scriptFinished(requestId, result) })
    }
}
