import QtQuick
import vx4App

// Promotional pictures one after another, each for its own number of
// seconds, with a cross-fade between them.
Item {
    id: root

    // Each item {url, timeout}; timeout in seconds.
    property var images: []
    property int currentIndex: 0
    property int showInterval: 0
    property int transitionDuration: 500
    // Length of one "timeout" second; tests shorten it.
    property int secondLength: 1000
    // A missing or zero timeout would make the timer fire back to back.
    property int defaultTimeout: 5
    readonly property bool isVisible: !!images && images.length > 0

    function getImageUrl(index) {
        if (!images || images.length === 0)
            return ""
        const item = images[index]
        return item && item.url ? String(item.url) : ""
    }

    function nextImage() {
        if (!images || images.length < 2 || _fade.running)
            return
        _coming.source = getImageUrl((currentIndex + 1) % images.length)
        _fade.start()
    }

    function _intervalOf(item) {
        const seconds = item && item.timeout > 0 ? item.timeout : defaultTimeout
        return seconds * secondLength
    }

    // The picture on screen follows a new list at once; a list shorter than
    // the position shows the item the position wraps to.
    function _showCurrent() {
        const count = images ? images.length : 0
        _current.source = count > 0 ? getImageUrl(currentIndex % count) : ""
        _current.opacity = 1
        _coming.source = count > 1 ? getImageUrl((currentIndex + 1) % count) : ""
        _coming.opacity = 0
        if (count > 0)
            showInterval = _intervalOf(images[currentIndex % count])
    }

    onImagesChanged: {
        if (!_fade.running)
            _showCurrent()
    }
    Component.onCompleted: _showCurrent()

    Image {
        id: _current
        objectName: "currentPicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        clip: true
        asynchronous: true
    }

    Image {
        id: _coming
        objectName: "comingPicture"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        clip: true
        asynchronous: true
        opacity: 0
    }

    ParallelAnimation {
        id: _fade

        NumberAnimation {
            target: _current
            property: "opacity"
            from: 1
            to: 0
            duration: root.transitionDuration
            easing.type: Easing.InOutQuad
        }
        NumberAnimation {
            target: _coming
            property: "opacity"
            from: 0
            to: 1
            duration: root.transitionDuration
            easing.type: Easing.InOutQuad
        }

        onFinished: {
            const count = root.images ? root.images.length : 0
            if (count > 0)
                root.currentIndex = (root.currentIndex + 1) % count
            root._showCurrent()
        }
    }

    Timer {
        id: _timer
        objectName: "carouselTimer"
        interval: root.showInterval
        repeat: true
        running: root.isVisible && root.showInterval > 0
        onTriggered: {
            if (root.images.length >= 2)
                root.nextImage()
        }
    }
}
