#include "EmbeddedFonts.h"

#include "JuceCompat.h"

#include "K19VarnBinaryData.h"

#include <juce_events/juce_events.h>

#include <cstdint>
#include <cstring>

namespace Varn::EmbeddedFonts
{
juce::MemoryBlock getDisplayFontData()
{
    return { K19VarnBinaryData::VT323Regular_ttf, (size_t) K19VarnBinaryData::VT323Regular_ttfSize };
}

namespace
{
juce::uint32 bigEndian32 (const juce::uint8* p) noexcept
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

bool hasTag (const juce::uint8* p, const char* tag) noexcept
{
    return std::memcmp (p, tag, 4) == 0;
}

// Structural check of an sfnt (TrueType/OpenType) file: a known version tag,
// a table directory inside the data, every table inside the data and the
// tables needed to map characters to outlines present. Some font engines
// crash on garbage instead of refusing it, so garbage never reaches them.
bool looksLikeFontFile (const void* data, size_t size) noexcept
{
    constexpr size_t headerSize = 12, recordSize = 16;

    if (data == nullptr || size < headerSize)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (! (bigEndian32 (bytes) == 0x00010000u || hasTag (bytes, "true") || hasTag (bytes, "OTTO")))
        return false;

    const size_t numTables = ((size_t) bytes[4] << 8) | bytes[5];

    if (numTables == 0 || headerSize + numTables * recordSize > size)
        return false;

    bool cmap = false, head = false, outlines = false;

    for (size_t i = 0; i < numTables; ++i)
    {
        const auto* record = bytes + headerSize + i * recordSize;
        const auto offset = (std::uint64_t) bigEndian32 (record + 8);
        const auto length = (std::uint64_t) bigEndian32 (record + 12);

        if (offset + length > size)
            return false;

        cmap = cmap || hasTag (record, "cmap");
        head = head || hasTag (record, "head");
        outlines = outlines || hasTag (record, "glyf") || hasTag (record, "CFF ") || hasTag (record, "CFF2");
    }

    return cmap && head && outlines;
}
} // namespace

juce::Typeface::Ptr createTypeface (const void* data, size_t size)
{
    if (! looksLikeFontFile (data, size))
        return {};

    auto typeface = Varn::createTypefaceFromMemory (data, size);

    if (typeface == nullptr || typeface->getName().isEmpty())
        return {};

    return typeface;
}

namespace
{
// Lives until the framework shuts down, so the typeface never outlives the
// font engine it was made with.
class SymbolTypefaceHolder : private juce::DeletedAtShutdown
{
public:
    SymbolTypefaceHolder()
        : typeface (createTypeface (K19VarnBinaryData::DejaVuSansVarnSymbols_ttf,
                                    (size_t) K19VarnBinaryData::DejaVuSansVarnSymbols_ttfSize))
    {
    }

    ~SymbolTypefaceHolder() override { clearSingletonInstance(); }

    const juce::Typeface::Ptr typeface;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SymbolTypefaceHolder)
};

JUCE_IMPLEMENT_SINGLETON (SymbolTypefaceHolder)
} // namespace

juce::Typeface::Ptr getSymbolTypeface()
{
    return SymbolTypefaceHolder::getInstance()->typeface;
}
} // namespace Varn::EmbeddedFonts
