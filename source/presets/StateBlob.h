#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

/**
    The byte format shared by the host state and preset files: the framework's
    binary XML wrapper (magic "VC2!", little-endian length, UTF-8 XML, a zero
    byte).

    Both the host and preset files are outside input, so reading is strict:
    anything the framework's XML parser could mishandle (invalid UTF-8, a DTD
    with its entity expansion and file inclusion, malformed character
    references, nesting deep enough to exhaust the stack, "base64:" attributes
    whose stated size the tree would allocate) is refused before it reaches
    the parser.
*/
namespace StateBlob
{
/** Our own states are a few kilobytes; this only bounds the parser's work. */
constexpr std::size_t kMaxXmlBytes = 16 * 1024 * 1024;

/** Our trees are two levels deep. */
constexpr int kMaxDepth = 32;

/** The XML of a blob, or nullptr when the bytes are not a readable blob. */
std::unique_ptr<juce::XmlElement> readXml (const void* data, std::size_t sizeInBytes);

/** The tree of a blob (properties repeated within one element are reduced to
    their first occurrence), or an invalid tree when the bytes are not a
    readable blob. */
juce::ValueTree readTree (const void* data, std::size_t sizeInBytes);

/** True when readXml would accept the bytes. */
bool isReadable (const void* data, std::size_t sizeInBytes);

/** Checks XML text for the constructs refused above. Exposed for tests. */
bool markupIsSafe (const char* utf8, std::size_t numBytes);
} // namespace StateBlob
