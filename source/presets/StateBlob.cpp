#include "presets/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
constexpr juce::uint32 kMagic = 0x21324356; // "VC2!" read little-endian

struct XmlText
{
    const char* text = nullptr;
    std::size_t numBytes = 0; // up to, not including, the first zero byte
};

/** Where the XML text of a blob lies, following the framework's reader: the
    length field is read as a signed int and the text is the shorter of it
    and the bytes after the header. */
bool locateXml (const void* data, std::size_t sizeInBytes, XmlText& result)
{
    if (data == nullptr || sizeInBytes <= 8)
        return false;

    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != kMagic)
        return false;

    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);
    if (length == 0 || length > 0x7fffffffu)
        return false;

    const auto available = std::min<std::size_t> (sizeInBytes - 8, length);
    if (available > StateBlob::kMaxXmlBytes)
        return false;

    // The decoder stops at the first zero byte, so the checks do too.
    const auto* text = bytes + 8;
    result.text = text;
    result.numBytes = (std::size_t) (std::find (text, text + available, '\0') - text);
    return result.numBytes > 0;
}

bool isSpace (char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar (char c) noexcept
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
           || c == '_' || c == '-' || c == ':' || c == '.';
}

int hexDigit (char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/**
    Accepts a strict subset of XML: an optional prolog of comments and
    processing instructions (the declaration), one element with double- or
    single-quoted attributes, text, comments, CDATA and children, matching
    end tags, the five predefined entities and character references to legal
    code points.

    Within that subset the framework's parser follows the structure exactly,
    so the depth counted here is the depth its recursion reaches. Anything
    outside it (a DTD above all: the parser expands its entities recursively
    and can read files named in it) is refused.
*/
class MarkupChecker
{
public:
    explicit MarkupChecker (std::string_view textToCheck) : x (textToCheck) {}

    bool run()
    {
        if (! skipMiscellany() || ! at ("<") || at ("</") || at ("<!") || at ("<?"))
            return false;

        std::vector<std::string_view> open;
        open.reserve ((std::size_t) StateBlob::kMaxDepth);

        if (! readStartTag (open))
            return false;

        while (! open.empty())
        {
            if (atEnd())
                return false;

            const char c = x[pos];

            if (c == '&')
            {
                if (! readReference())
                    return false;
            }
            else if (c != '<')
            {
                ++pos;
            }
            else if (at ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (at ("<![CDATA["))
            {
                if (! skipPast (9, "]]>"))
                    return false;
            }
            else if (at ("<?"))
            {
                // Inside an element the parser loops forever on a processing
                // instruction followed by text; our writers put none there.
                return false;
            }
            else if (at ("</"))
            {
                pos += 2;
                std::string_view tag;
                if (! readName (tag) || tag != open.back())
                    return false;

                skipSpace();
                if (! at (">"))
                    return false;

                ++pos;
                open.pop_back();
            }
            else if (! readStartTag (open))
            {
                return false;
            }
        }

        return skipMiscellany() && atEnd();
    }

private:
    bool atEnd() const noexcept { return pos >= x.size(); }

    bool at (std::string_view s) const noexcept
    {
        return x.size() - pos >= s.size() && x.compare (pos, s.size(), s) == 0;
    }

    bool skipSpace() noexcept
    {
        const auto start = pos;
        while (! atEnd() && isSpace (x[pos]))
            ++pos;
        return pos != start;
    }

    bool skipPast (std::size_t openerLength, std::string_view terminator) noexcept
    {
        const auto end = x.find (terminator, pos + openerLength);
        if (end == std::string_view::npos)
            return false;

        pos = end + terminator.size();
        return true;
    }

    /** White space, comments and processing instructions (the declaration). */
    bool skipMiscellany() noexcept
    {
        for (;;)
        {
            skipSpace();

            if (at ("<!--"))
            {
                if (! skipPast (4, "-->"))
                    return false;
            }
            else if (at ("<?"))
            {
                if (! skipPast (2, "?>"))
                    return false;
            }
            else
            {
                return true;
            }
        }
    }

    bool readName (std::string_view& name) noexcept
    {
        const auto start = pos;
        while (! atEnd() && isNameChar (x[pos]))
            ++pos;

        name = x.substr (start, pos - start);
        return pos != start;
    }

    bool readStartTag (std::vector<std::string_view>& open)
    {
        ++pos; // '<'
        std::string_view tag;
        if (! readName (tag))
            return false;

        for (;;)
        {
            const bool separated = skipSpace();

            if (at ("/>"))
            {
                pos += 2;
                return true;
            }

            if (at (">"))
            {
                ++pos;
                if ((int) open.size() >= StateBlob::kMaxDepth)
                    return false;

                open.push_back (tag);
                return true;
            }

            std::string_view attribute;
            if (! separated || ! readName (attribute))
                return false;

            // The tree decodes such values as binary, trusting the size
            // written in front of the data; our states hold no binary values.
            if (attribute.substr (0, 7) == "base64:")
                return false;

            skipSpace();
            if (! at ("="))
                return false;

            ++pos;
            skipSpace();
            if (! readQuoted())
                return false;
        }
    }

    bool readQuoted() noexcept
    {
        if (atEnd() || (x[pos] != '"' && x[pos] != '\''))
            return false;

        const char quote = x[pos++];
        while (! atEnd() && x[pos] != quote)
        {
            if (x[pos] == '&')
            {
                if (! readReference())
                    return false;
            }
            else
            {
                ++pos;
            }
        }

        if (atEnd())
            return false;

        ++pos;
        return true;
    }

    bool readReference() noexcept
    {
        for (std::string_view named : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        {
            if (at (named))
            {
                pos += named.size();
                return true;
            }
        }

        if (! at ("&#"))
            return false;

        pos += 2;
        const bool hex = at ("x");
        if (hex)
            ++pos;

        long codePoint = 0;
        int digits = 0;
        while (! atEnd() && x[pos] != ';')
        {
            const int digit = hex ? hexDigit (x[pos]) : (x[pos] >= '0' && x[pos] <= '9' ? x[pos] - '0' : -1);
            if (digit < 0 || ++digits > (hex ? 6 : 7))
                return false;

            codePoint = codePoint * (hex ? 16 : 10) + digit;
            ++pos;
        }

        if (atEnd() || digits == 0)
            return false;

        ++pos; // ';'
        const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
        return codePoint > 0 && codePoint <= 0x10ffff && ! surrogate;
    }

    std::string_view x;
    std::size_t pos = 0;
};

/** The framework keeps every repeated XML attribute as a property: the tree
    reads the first, but a later save writes the last. Keeping only the first
    makes what is used and what is saved the same. */
void keepFirstOfEachProperty (juce::ValueTree& tree)
{
    const int numProperties = tree.getNumProperties();
    std::unordered_set<const void*> seen;
    std::vector<std::pair<juce::Identifier, juce::var>> firsts;
    bool repeated = false;

    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (seen.insert (name.getCharPointer().getAddress()).second)
            firsts.emplace_back (name, tree.getProperty (name));
        else
            repeated = true;
    }

    if (repeated)
    {
        tree.removeAllProperties (nullptr);
        for (const auto& [name, value] : firsts)
            tree.setProperty (name, value, nullptr);
    }

    for (auto child : tree)
        keepFirstOfEachProperty (child);
}
} // namespace

namespace StateBlob
{
bool markupIsSafe (const char* utf8, std::size_t numBytes)
{
    if (utf8 == nullptr)
        return false;

    return MarkupChecker ({ utf8, numBytes }).run();
}

bool isReadable (const void* data, std::size_t sizeInBytes)
{
    XmlText xml;
    return locateXml (data, sizeInBytes, xml)
           && juce::CharPointer_UTF8::isValidString (xml.text, (int) xml.numBytes)
           && markupIsSafe (xml.text, xml.numBytes);
}

std::unique_ptr<juce::XmlElement> readXml (const void* data, std::size_t sizeInBytes)
{
    if (! isReadable (data, sizeInBytes))
        return nullptr;

    // Checked above: the size fits an int and the text is valid UTF-8, which
    // the framework's decoder relies on to stay within the buffer.
    XmlText xml;
    locateXml (data, sizeInBytes, xml);
    return juce::AudioProcessor::getXmlFromBinary (data, (int) (8 + xml.numBytes));
}

juce::ValueTree readTree (const void* data, std::size_t sizeInBytes)
{
    if (auto xml = readXml (data, sizeInBytes))
    {
        auto tree = juce::ValueTree::fromXml (*xml);
        if (tree.isValid())
            keepFirstOfEachProperty (tree);

        return tree;
    }

    return {};
}
} // namespace StateBlob
