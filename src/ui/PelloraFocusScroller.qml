import QtQuick

// Keeps the control that has the keyboard focus in sight: when the focus moves onto a control inside
// `flickable` that lies wholly or partly outside its visible part, the content scrolls just enough to show
// the control with its focus ring.
Item {
    id: scroller

    required property Flickable flickable
    // Room kept around the control: its focus ring and a little air.
    property real margin: 10

    visible: false

    function within(item, ancestor) {
        for (let up = item; up; up = up.parent) {
            if (up === ancestor)
                return true;
        }
        return false;
    }

    // The scroll position that shows [start, start + length) of content within a view of `view`.
    function showing(position, start, length, view, content) {
        let next = position;
        if (start + length > next + view)
            next = start + length - view;
        if (start < next)
            next = start;
        return Math.max(0, Math.min(next, content - view));
    }

    // Whether the item is shown now, or needs no scrolling; false while the view has no size yet.
    function reveal(item) {
        const view = scroller.flickable;
        if (!item || !view || !within(item, view.contentItem))
            return true;
        if (view.width <= 0 || view.height <= 0)
            return false;
        const area = item.mapToItem(view.contentItem, -margin, -margin, item.width + 2 * margin,
                                    item.height + 2 * margin);
        view.contentX = showing(view.contentX, area.x, area.width, view.width, view.contentWidth);
        view.contentY = showing(view.contentY, area.y, area.height, view.height, view.contentHeight);
        return true;
    }

    // A control that has just been made (a list drawn afresh, a sheet opening) is laid out only before the
    // next frame: it is shown again then, where it has come to lie, once its view has a size.
    property Item settling: null

    Connections {
        target: scroller.Window.window
        function onActiveFocusItemChanged() {
            scroller.settling = scroller.Window.activeFocusItem;
            scroller.reveal(scroller.settling);
        }
    }
    Connections {
        target: scroller.Window.window
        enabled: scroller.settling !== null
        function onAfterAnimating() {
            if (scroller.reveal(scroller.settling))
                scroller.settling = null;
        }
    }
}
