import QtQuick
import QtTest
import vx4App

TestCase {
    id: testCase
    name: "PromoImages"
    when: windowShown
    visible: true
    width: 400
    height: 600

    // One "second" of a timeout lasts 20 ms here.
    Component {
        id: carouselComponent
        PromoImages {
            width: 400
            height: 600
            secondLength: 20
            transitionDuration: 40
        }
    }

    function makeCarousel(images) {
        const carousel = createTemporaryObject(carouselComponent, testCase)
        if (images !== undefined)
            carousel.images = images
        return carousel
    }

    function timer(carousel) {
        return findChild(carousel, "carouselTimer")
    }

    function url(name) {
        return "qrc:/icons/" + name
    }

    function test_empty_list_shows_nothing_and_runs_no_timer() {
        const carousel = makeCarousel([])
        verify(!carousel.isVisible)
        verify(!timer(carousel).running)
        compare(findChild(carousel, "currentPicture").source, "")
        compare(carousel.getImageUrl(0), "")
    }

    function test_single_item_never_fades() {
        const carousel = makeCarousel([{ url: url("background.png"), timeout: 2 }])
        verify(carousel.isVisible)
        compare(findChild(carousel, "currentPicture").source, url("background.png"))
        compare(carousel.showInterval, 40)
        wait(200)
        compare(carousel.currentIndex, 0)
        compare(findChild(carousel, "comingPicture").opacity, 0)
    }

    function test_each_item_stays_its_own_time() {
        const carousel = makeCarousel([
            { url: url("attention-red.svg"), timeout: 5 },
            { url: url("attention-green.svg"), timeout: 10 },
            { url: url("home-gray.svg"), timeout: 20 }
        ])
        compare(carousel.showInterval, 100)
        compare(findChild(carousel, "comingPicture").source, url("attention-green.svg"))
        const started = Date.now()
        tryCompare(carousel, "currentIndex", 1, eventPatienceMs)
        const first = Date.now() - started
        verify(first >= 100, "the first stays its 5 \"seconds\": " + first)
        compare(carousel.showInterval, 200)
        compare(findChild(carousel, "currentPicture").source, url("attention-green.svg"))
        compare(findChild(carousel, "currentPicture").opacity, 1)
        compare(findChild(carousel, "comingPicture").source, url("home-gray.svg"))
        tryCompare(carousel, "currentIndex", 2, eventPatienceMs)
        compare(carousel.showInterval, 400)
        tryCompare(carousel, "currentIndex", 0, eventPatienceMs)
        compare(carousel.showInterval, 100)
    }

    function test_missing_timeout_does_not_spin() {
        const carousel = makeCarousel([{ url: url("attention-red.svg") }, { url: url("attention-green.svg"), timeout: 0 }])
        // Five "seconds" stand in for a missing or zero timeout.
        compare(carousel.showInterval, 100)
        compare(timer(carousel).interval, 100)
    }

    function test_new_list_keeps_the_position() {
        const carousel = makeCarousel([
            { url: url("attention-red.svg"), timeout: 50 },
            { url: url("attention-green.svg"), timeout: 50 },
            { url: url("home-gray.svg"), timeout: 50 }
        ])
        carousel.nextImage()
        tryCompare(carousel, "currentIndex", 1, eventPatienceMs)
        carousel.nextImage()
        tryCompare(carousel, "currentIndex", 2, eventPatienceMs)
        carousel.images = [{ url: url("globe-gray.svg"), timeout: 50 }, { url: url("trash-white.svg"), timeout: 50 }]
        // Position 2 wraps to the first picture, and the next fade goes to
        // (2 + 1) mod 2 = 1.
        compare(carousel.currentIndex, 2)
        compare(findChild(carousel, "currentPicture").source, url("globe-gray.svg"))
        compare(findChild(carousel, "comingPicture").source, url("trash-white.svg"))
        carousel.nextImage()
        tryCompare(carousel, "currentIndex", 1, eventPatienceMs)
        compare(findChild(carousel, "currentPicture").source, url("trash-white.svg"))
    }

    function test_tick_during_a_fade_starts_no_second_one() {
        const carousel = makeCarousel([
            { url: url("attention-red.svg"), timeout: 50 },
            { url: url("attention-green.svg"), timeout: 50 },
            { url: url("home-gray.svg"), timeout: 50 }
        ])
        carousel.transitionDuration = 300
        carousel.nextImage()
        carousel.nextImage()
        tryCompare(carousel, "currentIndex", 1, eventPatienceMs)
        wait(100)
        compare(carousel.currentIndex, 1)
    }

    function test_list_shrinking_to_one_and_to_none() {
        const carousel = makeCarousel([
            { url: url("attention-red.svg"), timeout: 1 },
            { url: url("attention-green.svg"), timeout: 1 }
        ])
        carousel.images = [{ url: url("support-blue.svg"), timeout: 1 }]
        compare(findChild(carousel, "currentPicture").source, url("support-blue.svg"))
        compare(findChild(carousel, "comingPicture").source, "")
        wait(100)
        compare(findChild(carousel, "currentPicture").source, url("support-blue.svg"))
        carousel.images = []
        verify(!carousel.isVisible)
        verify(!timer(carousel).running)
        compare(findChild(carousel, "currentPicture").source, "")
    }

    function test_item_without_url_shows_nothing_for_its_turn() {
        const carousel = makeCarousel([{ timeout: 1 }, { url: url("attention-green.svg"), timeout: 1 }])
        compare(carousel.getImageUrl(0), "")
        compare(findChild(carousel, "currentPicture").source, "")
        tryCompare(carousel, "currentIndex", 1, eventPatienceMs)
        compare(findChild(carousel, "currentPicture").source, url("attention-green.svg"))
    }
}
