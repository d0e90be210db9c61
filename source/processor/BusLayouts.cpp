/*
 * Lists the supported bus layouts, each pairing the processor's channel set with the set used to
 * label files and the channel order files carry, and finds a layout by set, name or channel count.
 * Every lookup walks the list in order and returns the first match, so list order settles ties.
 * The list is a function-local static built once on first use and never changed, so the pointers
 * the lookups return stay valid for the program's life.
 */
#include "processor/BusLayouts.h"

namespace Varn
{
namespace
{
using Set = juce::AudioChannelSet;

// True when the set holds either LFE channel type.
bool hasLfe (const Set& set)
{
    for (auto type : set.getChannelTypes())
        if (type == Set::LFE || type == Set::LFE2)
            return true;
    return false;
}

// Files carry channels in the conventional order (front, LFE, both surround
// pairs, heights), which WAV labels with its standard masks: back pair bits,
// then side pair bits, then top bits. The framework's own 7.x sets hold rear
// channels that have no WAV bit, so the file is labelled with these.
Set wav7point0()
{
    return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::leftSurround, Set::rightSurround,
                                          Set::leftSurroundSide, Set::rightSurroundSide });
}

Set wav7point1()
{
    return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                          Set::rightSurround, Set::leftSurroundSide, Set::rightSurroundSide });
}

Set wav7point1point4()
{
    return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                          Set::rightSurround, Set::leftSurroundSide, Set::rightSurroundSide,
                                          Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight });
}
} // namespace

bool BusLayout::accepts (const juce::AudioChannelSet& set) const
{
    if (set == channels())
        return true;
    // When anySetWithLfe is set, a set of equal size that holds an LFE is accepted whatever its
    // other channel types; e.g. any 16-channel set with an LFE matches a 16-channel layout.
    return anySetWithLfe && set.size() == channels().size() && hasLfe (set);
}

std::vector<int> BusLayout::processorIndicesOfFileChannels() const
{
    // Maps each file position to that channel's index in the processor set; e.g. for 5.1 the
    // file's fourth channel, LFE, goes to whatever index create5point1 gives LFE. A type missing
    // from the set yields -1.
    const auto set = channels();
    std::vector<int> indices;
    for (auto type : fileOrder)
        indices.push_back (set.getChannelIndexForType (type));
    return indices;
}

const std::vector<BusLayout>& busLayouts()
{
    // Top side and wide channels have no WAV speaker bit: 7.1.2 and 9.1.6 go discrete.
    using T = Set::ChannelType;
    // Short aliases keep each entry's file order on one line.
    const T l = Set::left, r = Set::right, c = Set::centre, lfe = Set::LFE, ls = Set::leftSurround, rs = Set::rightSurround,
            lss = Set::leftSurroundSide, rss = Set::rightSurroundSide, lrs = Set::leftSurroundRear, rrs = Set::rightSurroundRear,
            ltf = Set::topFrontLeft, rtf = Set::topFrontRight, ltr = Set::topRearLeft, rtr = Set::topRearRight,
            ltm = Set::topSideLeft, rtm = Set::topSideRight, lw = Set::wideLeft, rw = Set::wideRight;
    // For 7.1.2 and 9.1.6 the file set is plain discrete channels of 10 and 16, matching the
    // length of each entry's file order. In the 7.x entries the file order lists the rear pair
    // before the side pair, the order the WAV sets above label.
    static const std::vector<BusLayout> layouts {
        { "mono", "MONO", &Set::mono, &Set::mono, false, { c } },
        { "stereo", "STEREO", &Set::stereo, &Set::stereo, false, { l, r } },
        { "lcr", "LCR", &Set::createLCR, &Set::createLCR, false, { l, r, c } },
        { "quad", "QUAD", &Set::quadraphonic, &Set::quadraphonic, false, { l, r, ls, rs } },
        { "5.0", "5.0", &Set::create5point0, &Set::create5point0, false, { l, r, c, ls, rs } },
        { "5.1", "5.1", &Set::create5point1, &Set::create5point1, false, { l, r, c, lfe, ls, rs } },
        { "7.0", "7.0", &Set::create7point0, &wav7point0, false, { l, r, c, lrs, rrs, lss, rss } },
        { "7.1", "7.1", &Set::create7point1, &wav7point1, false, { l, r, c, lfe, lrs, rrs, lss, rss } },
        { "7.1.2", "7.1.2", &Set::create7point1point2, [] { return Set::discreteChannels (10); }, false, { l, r, c, lfe, lss, rss, lrs, rrs, ltm, rtm } },
        { "7.1.4", "7.1.4", &Set::create7point1point4, &wav7point1point4, false, { l, r, c, lfe, lrs, rrs, lss, rss, ltf, rtf, ltr, rtr } },
        { "9.1.6", "9.1.6", &Set::create9point1point6, [] { return Set::discreteChannels (16); }, true, { l, r, c, lfe, lss, rss, lrs, rrs, lw, rw, ltf, rtf, ltm, rtm, ltr, rtr } },
    };
    return layouts;
}

const BusLayout* findBusLayout (const juce::AudioChannelSet& set)
{
    // The first accepting layout wins, so an exact match earlier in the list is taken before a
    // later layout's looser LFE rule.
    for (const auto& layout : busLayouts())
        if (layout.accepts (set))
            return &layout;
    return nullptr;
}

const BusLayout* findBusLayoutNamed (const juce::String& name)
{
    // Trimmed and lower-cased first, so " Stereo " finds stereo; the names in the list are already
    // lower case.
    const auto lower = name.trim().toLowerCase();
    for (const auto& layout : busLayouts())
        if (lower == layout.name)
            return &layout;
    return nullptr;
}

const BusLayout* findBusLayoutForChannelCount (int numChannels)
{
    // Each listed layout has a different size, so at most one matches; e.g. 7 channels gives 7.0,
    // and 9 channels gives nullptr.
    for (const auto& layout : busLayouts())
        if (layout.channels().size() == numChannels)
            return &layout;
    return nullptr;
}
} // namespace Varn
