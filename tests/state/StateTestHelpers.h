#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace StateTest
{
/** A blob around the given XML text, laid out as the framework writes it. */
inline juce::MemoryBlock blobOf (const juce::String& xmlText)
{
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        const auto utf8 = xmlText.toStdString();
        out.writeInt (0x21324356);
        out.writeInt ((int) utf8.size());
        out.write (utf8.data(), utf8.size());
        out.writeByte (0);
    }
    return blob;
}

/** A blob around raw bytes (not necessarily UTF-8), with a chosen length
    field and optionally without the final zero byte. */
inline juce::MemoryBlock rawBlob (const std::string& bytes, juce::uint32 lengthField, bool terminate = true)
{
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) lengthField);
        out.write (bytes.data(), bytes.size());
        if (terminate)
            out.writeByte (0);
    }
    return blob;
}

/** Raw bytes, for blobs no writer would produce. */
inline juce::MemoryBlock bytesOf (std::initializer_list<unsigned char> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
        block.append (&b, 1);
    return block;
}

inline juce::MemoryBlock saveState (PluginProcessor& processor)
{
    juce::MemoryBlock blob;
    processor.getStateInformation (blob);
    return blob;
}

inline void loadState (PluginProcessor& processor, const juce::MemoryBlock& blob)
{
    processor.setStateInformation (blob.getData(), (int) blob.getSize());
}

inline std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& blob)
{
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}

/** The real (not normalised) value the parameter holds. */
inline float parameterValue (PluginProcessor& processor, const juce::String& id)
{
    return processor.parameterState.getRawParameterValue (id)->load();
}

inline void setParameter (PluginProcessor& processor, const juce::String& id, float realValue)
{
    auto* parameter = processor.parameterState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
}

/** The PARAM child of the given id in a saved state, or nullptr. */
inline const juce::XmlElement* paramElement (const juce::XmlElement& root, const juce::String& id)
{
    for (auto* child : root.getChildWithTagNameIterator (Globals::pJUCETree))
        if (child->getStringAttribute ("id") == id)
            return child;
    return nullptr;
}

inline int countChildren (const juce::ValueTree& tree, const juce::String& type, const juce::String& id)
{
    int n = 0;
    for (const auto& child : tree)
        if (child.getType().toString() == type && child.getProperty ("id").toString().equalsIgnoreCase (id))
            ++n;
    return n;
}

/** A parameter state XML text with the given PARAM values and nothing else. */
inline juce::String stateXml (float drive, float flavor, float trim, float bypass, float match,
                              const juce::String& extraChildren = {})
{
    juce::String xml;
    xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K19Varn>"
        << "<PARAM id=\"" << pDriveSldr << "\" value=\"" << drive << "\"/>"
        << "<PARAM id=\"" << pFlavorSldr << "\" value=\"" << flavor << "\"/>"
        << "<PARAM id=\"" << pTrimSldr << "\" value=\"" << trim << "\"/>"
        << "<PARAM id=\"" << pBypassBtn << "\" value=\"" << bypass << "\"/>"
        << "<PARAM id=\"" << pMatchBtn << "\" value=\"" << match << "\"/>"
        << extraChildren << "</K19Varn>";
    return xml;
}

/** A file-system folder of its own for one test, removed afterwards. */
class ScratchFolder
{
public:
    ScratchFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("k19varn-state", {}, false))
    {
        folder.createDirectory();
    }

    ~ScratchFolder() { folder.deleteRecursively (false); }

    const juce::File& get() const noexcept { return folder; }

private:
    juce::File folder;
};
} // namespace StateTest
