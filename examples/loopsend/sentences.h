// What each pipe repeats. Their lengths differ, so the pipes drift against each other and against the blocks
// in which they are read. No ten characters occur twice in one sentence, or a hunt could end in the wrong
// place.
#pragma once

#include <string_view>

// Supplies the text that is both sent and checked: the pipe number is the index, so entry 5 is
// what pipe 5 repeats and what its received bytes are compared with. Each pipe needs an entry, and
// none may be empty, since positions are taken modulo the length. Literals with no comma between
// them join into one entry, so a lost comma would merge two sentences and shift the later ones to
// the wrong pipes. The closing space counts too: entry 5 has 36 bytes, so a matched block of 1024
// moves its position on by 16.
constexpr std::string_view kSentences[] = {
    "Pipe zero never leaves the board: the switch passes it straight back. ",
    "A frame takes one hundred and twenty-five microseconds, whether anybody talks or not. ",
    "Eight bits, eight thousand times a second, carry a voice. ",
    "The lighthouse keeper counted ships by night and gulls by day, and neither total ever "
    "came out the same. ",
    "Somewhere under the harbour a copper pair is carrying a recipe for plum jam, one byte at "
    "a time, to a happy aunt. ",
    "Five is small, but never runs late. ",
    "When the cable is pulled, every slot reads all ones, and says no more. ",
    "An old operator could tell from the click of a relay which farmer was phoning home. ",
    "Transparent mode adds no byte and takes not one away, which is more than can be said of "
    "most clerks. ",
    "Nine geese crossed the railway yard, and the night mail waited for them. ",
    "No flags, no checksum: just this, over and over again. ",
    "The quick ferry jumps over the lazy estuary. ",
    "A descriptor is a small promise that some buffer, somewhere, will be looked after. ",
    "Thirteen is unlucky only for spiders. ",
    "Rain on the roof of the exchange sounded exactly like a very busy Monday. ",
    "Two clocks that nearly agree will slip a frame now and then, like old rivals. ",
    "Sixteen usually carries the signalling, so today it is enjoying a rare holiday among the "
    "common bytes. ",
    "The longest sentence belongs to pipe seventeen, which has always liked to take the scenic "
    "road, stop at every village on the way, and arrive with fresh news. ",
    "If you can read this on the far side of the cable, then memory, controller, switch and "
    "framer all worked. ",
    "The apprentice was told to fetch a bucket of dial tone from the cellar, and came back at "
    "teatime with a hum that nobody could get rid of. ",
    "Twenty swallows sat on the wire, and not one of them overheard a single word. ",
    "A hold mark is a polite way of telling the hardware that the host is still at supper. ",
    "Tiny lines repeat more often than long ones do. ",
    "Through the hills the poles march in single file, each handing the same whisper to the "
    "next, and none has ever asked its sense. ",
    "In America the story would end here, for a T1 line has merely two dozen channels. ",
    "The night shift keeps a kettle on top of the warmest rack, and maintains that tea brewed "
    "over long-distance traffic has a finer colour. ",
    "Hunting for your place is easy when the page never changes its words. ",
    "Every byte here has been here before. ",
    "Mind the gap between one lap and the next. ",
    "A ring has no end, which suits the controller very well and gives the driver something to count. ",
    "Thirty is nearly last, and has learned to be patient about it. ",
    "Last slot; please close the door. ",
};
