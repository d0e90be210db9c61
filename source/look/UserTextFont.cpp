#include "UserTextFont.h"

#include "EmbeddedFonts.h"
#include "JuceCompat.h"

#include "K19VarnBinaryData.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
 #include <fontconfig/fontconfig.h>
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace Varn::UserTextFont
{
namespace
{
/** Glyph numbers of the chain carry the font's place in it above the
    character code (which is what the framework's glyph numbers are). */
constexpr int faceShift = 21;
constexpr int glyphMask = (1 << faceShift) - 1;

/** One font of the chain and a way to ask whether it has a character. */
struct Face
{
    juce::Typeface::Ptr typeface;
    std::function<bool (juce::juce_wchar)> has;
    juce::String file; // of a system font: the same file serves many characters
};

#if JUCE_LINUX || JUCE_BSD
/** Answers "does this font file have the character" for the fonts compiled
    into the plug-in; the framework would answer with a substitute glyph. */
class EmbeddedCoverage
{
public:
    EmbeddedCoverage()
    {
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    ~EmbeddedCoverage()
    {
        for (auto* face : faces)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    std::function<bool (juce::juce_wchar)> forData (const void* data, size_t size)
    {
        FT_Face face = nullptr;
        if (library == nullptr || FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
            return [] (juce::juce_wchar) { return false; };

        faces.push_back (face);
        return [face] (juce::juce_wchar c) { return FT_Get_Char_Index (face, (FT_ULong) c) != 0; };
    }

private:
    FT_Library library = nullptr;
    std::vector<FT_Face> faces;
};

/** The system's font for a character, as fontconfig chooses it for a sans
    serif text; nothing when no installed font has it. */
Face systemFaceFor (juce::juce_wchar c)
{
    Face result;
    auto* pattern = FcPatternCreate();
    auto* wanted = FcCharSetCreate();
    FcCharSetAddChar (wanted, (FcChar32) c);
    FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute (pattern);

    FcResult outcome = FcResultNoMatch;
    if (auto* match = FcFontMatch (nullptr, pattern, &outcome))
    {
        FcCharSet* covered = nullptr;
        FcChar8* family = nullptr;
        FcChar8* style = nullptr;
        FcChar8* file = nullptr;

        if (FcPatternGetCharSet (match, FC_CHARSET, 0, &covered) == FcResultMatch && FcCharSetHasChar (covered, (FcChar32) c)
            && FcPatternGetString (match, FC_FAMILY, 0, &family) == FcResultMatch
            && FcPatternGetString (match, FC_FILE, 0, &file) == FcResultMatch)
        {
            const auto familyName = juce::String::fromUTF8 (reinterpret_cast<const char*> (family));
            const auto styleName = FcPatternGetString (match, FC_STYLE, 0, &style) == FcResultMatch
                                       ? juce::String::fromUTF8 (reinterpret_cast<const char*> (style))
                                       : juce::String ("Regular");

            // The framework finds installed fonts by family; the file itself
            // is read only when it does not.
            auto typeface = juce::Font (familyName, styleName, 10.0f).getTypefacePtr();
            if (typeface == nullptr || typeface->getName() != familyName)
            {
                juce::MemoryBlock data;
                if (juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (file))).loadFileAsData (data))
                    typeface = EmbeddedFonts::createTypeface (data.getData(), data.getSize());
            }

            if (typeface != nullptr)
            {
                std::shared_ptr<FcCharSet> charset (FcCharSetCopy (covered), FcCharSetDestroy);
                result.typeface = typeface;
                result.has = [charset] (juce::juce_wchar ch) { return FcCharSetHasChar (charset.get(), (FcChar32) ch) != 0; };
                result.file = juce::String::fromUTF8 (reinterpret_cast<const char*> (file));
            }
        }
        FcPatternDestroy (match);
    }

    FcCharSetDestroy (wanted);
    FcPatternDestroy (pattern);
    return result;
}
#endif

/** The chain: the display font, the symbol font, then system fonts as
    characters ask for them. Lives until the framework shuts down, like the
    typefaces it holds. */
class Chain : private juce::DeletedAtShutdown
{
public:
    Chain()
    {
        const auto display = EmbeddedFonts::getDisplayFontData();
        add (EmbeddedFonts::createTypeface (display.getData(), display.getSize()), display);
        add (EmbeddedFonts::getSymbolTypeface(),
             juce::MemoryBlock (K19VarnBinaryData::DejaVuSansVarnSymbols_ttf, (size_t) K19VarnBinaryData::DejaVuSansVarnSymbols_ttfSize));
    }

    ~Chain() override { clearSingletonInstance(); }

    /** The place in the chain of the font that draws c, or -1 when none can
        (the display font then draws it as it always did: not at all). */
    int faceFor (juce::juce_wchar c)
    {
        if (const auto known = choice.find (c); known != choice.end())
            return known->second;

        auto index = -1;
        for (size_t i = 0; i < faces.size() && index < 0; ++i)
            if (faces[i].has (c))
                index = (int) i;

#if JUCE_LINUX || JUCE_BSD
        if (index < 0 && c > 0x20)
            if (auto found = systemFaceFor (c); found.typeface != nullptr)
            {
                // One font of the system often serves a whole script.
                for (size_t i = 0; i < faces.size() && index < 0; ++i)
                    if (faces[i].file == found.file)
                        index = (int) i;

                if (index < 0 && faces.size() < (1u << (31 - faceShift)))
                {
                    faces.push_back (std::move (found));
                    index = (int) faces.size() - 1;
                }
            }
#endif
        choice[c] = index;
        return index;
    }

    const Face* face (int index) const { return juce::isPositiveAndBelow (index, (int) faces.size()) ? &faces[(size_t) index] : nullptr; }

    juce::Typeface::Ptr primary() const { return faces.empty() ? nullptr : faces.front().typeface; }

    /** The typeface drawing through the chain, made on first use. */
    juce::Typeface::Ptr getTypeface();

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Chain)

private:
    void add (juce::Typeface::Ptr typeface, const juce::MemoryBlock& data)
    {
        if (typeface == nullptr)
            return;

        // FreeType reads the font from this copy for as long as the face lives.
        kept.push_back (std::make_unique<juce::MemoryBlock> (data));
#if JUCE_LINUX || JUCE_BSD
        faces.push_back ({ typeface, coverage.forData (kept.back()->getData(), kept.back()->getSize()), {} });
#else
        faces.push_back ({ typeface, [] (juce::juce_wchar) { return true; }, {} });
#endif
    }

    std::vector<std::unique_ptr<juce::MemoryBlock>> kept;
    juce::Typeface::Ptr chainTypeface;
#if JUCE_LINUX || JUCE_BSD
    EmbeddedCoverage coverage;
#endif
    std::vector<Face> faces;
    std::map<juce::juce_wchar, int> choice;
};

JUCE_IMPLEMENT_SINGLETON (Chain)

/** The display font's metrics, each character's outline from the chain. */
class ChainTypeface : public juce::Typeface
{
public:
    explicit ChainTypeface (juce::Typeface::Ptr displayTypeface)
        : juce::Typeface (displayTypeface->getName(), displayTypeface->getStyle()), display (displayTypeface)
    {
    }

    float getAscent() const override { return display->getAscent(); }
    float getDescent() const override { return display->getDescent(); }
    float getHeightToPointsFactor() const override { return display->getHeightToPointsFactor(); }

    float getStringWidth (const juce::String& text) override
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions (text, glyphs, offsets);
        return offsets.isEmpty() ? 0.0f : offsets.getLast();
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        auto& chain = *Chain::getInstance();
        xOffsets.add (0.0f);
        auto x = 0.0f;

        // Runs of characters drawn by the same font keep that font's kerning.
        auto p = text.getCharPointer();
        while (! p.isEmpty())
        {
            const auto runStart = p;
            const auto index = chain.faceFor (*p);
            while (! p.isEmpty() && chain.faceFor (*p) == index)
                ++p;

            const auto run = juce::String (runStart, p);
            const auto faceIndex = juce::jmax (0, index);
            const auto* face = chain.face (faceIndex);
            if (face == nullptr)
                continue;

            juce::Array<int> runGlyphs;
            juce::Array<float> runOffsets;
            face->typeface->getGlyphPositions (run, runGlyphs, runOffsets);
            for (int i = 0; i < runGlyphs.size(); ++i)
            {
                glyphs.add ((faceIndex << faceShift) | (runGlyphs[i] & glyphMask));
                xOffsets.add (x + runOffsets[i + 1]);
            }
            x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
        }
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        if (const auto* face = faceOf (glyphNumber))
            return face->typeface->getOutlineForGlyph (glyphNumber & glyphMask, path);
        return false;
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        if (const auto* face = faceOf (glyphNumber))
            return face->typeface->getEdgeTableForGlyph (glyphNumber & glyphMask, transform, fontHeight);
        return nullptr;
    }

private:
    static const Face* faceOf (int glyphNumber) { return glyphNumber < 0 ? nullptr : Chain::getInstance()->face (glyphNumber >> faceShift); }

    juce::Typeface::Ptr display;
};

juce::Typeface::Ptr Chain::getTypeface()
{
    if (chainTypeface == nullptr && primary() != nullptr)
        chainTypeface = new ChainTypeface (primary());
    return chainTypeface;
}
} // namespace

juce::Font fromDisplayFont (const juce::Font& displayFont)
{
    if (auto typeface = Chain::getInstance()->getTypeface())
        return Varn::withTypeface (displayFont, typeface);
    return displayFont;
}

bool canDraw (juce::juce_wchar c)
{
    return Chain::getInstance()->faceFor (c) >= 0;
}
} // namespace Varn::UserTextFont
