#include "presets/StateBlob.h"
#include "processor/PluginProcessor.h"

#include <cmath>
#include <optional>

namespace
{
const juce::Identifier abSlotsType { "ABSlots" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

/** The slots live in memory only; a tree holding them is never stored or taken in. */
void removeABSlots (juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild (i).hasType (abSlotsType))
            tree.removeChild (i, nullptr);
}

bool isAsciiDigit (juce::juce_wchar c) noexcept
{
    return c >= '0' && c <= '9';
}

/** A decimal number written the plain way ("-1.5", "2", ".5", "1e3"), or
    nothing. Infinite when the exponent overflows a double. */
std::optional<double> parseDecimal (const juce::String& raw)
{
    const auto text = raw.trim();
    if (text.isEmpty() || text.length() > 64)
        return {};

    auto p = text.getCharPointer();
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;

    int mantissaDigits = 0;
    bool nonZeroMantissa = false;
    while (isAsciiDigit (*p))
    {
        nonZeroMantissa = nonZeroMantissa || *p != '0';
        ++mantissaDigits;
        ++p;
    }

    if (*p == '.')
    {
        ++p;
        while (isAsciiDigit (*p))
        {
            nonZeroMantissa = nonZeroMantissa || *p != '0';
            ++mantissaDigits;
            ++p;
        }
    }

    if (mantissaDigits == 0)
        return {};

    bool negativeExponent = false;
    int exponentDigits = 0;
    if (*p == 'e' || *p == 'E')
    {
        ++p;
        negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;

        bool leading = true;
        int digits = 0;
        while (isAsciiDigit (*p))
        {
            leading = leading && *p == '0';
            exponentDigits += leading ? 0 : 1;
            ++digits;
            ++p;
        }

        if (digits == 0)
            return {};
    }

    if (! p.isEmpty())
        return {};

    // Exponents beyond six digits are far outside a double; the framework's
    // reader would overflow an int on them, so they are settled here.
    if (exponentDigits > 6)
    {
        if (! nonZeroMantissa || negativeExponent)
            return negative ? -0.0 : 0.0;

        return negative ? -HUGE_VAL : HUGE_VAL;
    }

    return text.getDoubleValue();
}

/** What a stored parameter value means: a number, limited to the range and
    snapped to its steps; anything that is no number gives the default. */
double legalParameterValue (const juce::var& stored, const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    const double fallback = range.convertFrom0to1 (parameter.getDefaultValue());

    std::optional<double> number;
    if (stored.isString())
        number = parseDecimal (stored.toString());
    else if (stored.isDouble() || stored.isInt() || stored.isInt64() || stored.isBool())
        number = (double) stored;

    if (! number.has_value() || std::isnan (*number))
        return fallback;

    // Adding 0 turns -0 into 0.
    const auto limited = juce::jlimit ((double) range.start, (double) range.end, *number) + 0.0;
    return (double) range.snapToLegalValue ((float) limited);
}

/**
    Makes every parameter's child hold a legal value before the tree goes
    live. The parameter state would turn "abc" into 0 and pass NaN on to the
    audio thread; it also leaves a parameter without a child at its current
    value, where a restore must give it its default. Repeated children of one
    parameter are reduced to the first, which is the one used.

    When a state goes live the parameter state binds each parameter to the
    last child carrying its id, whatever that child's type; so the PARAM
    child is moved behind any other child with the same id, which is kept
    but no longer read as the parameter.
*/
void sanitiseParameters (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& state,
                         const juce::StringArray& parameterIds)
{
    const juce::Identifier paramType (Globals::pJUCETree);

    for (const auto& id : parameterIds)
    {
        auto* parameter = state.getParameter (id);
        if (parameter == nullptr)
            continue;

        juce::ValueTree first;
        bool otherTypeAfterFirst = false;
        for (int i = 0; i < tree.getNumChildren();)
        {
            auto child = tree.getChild (i);
            if (child.getProperty (idProperty).toString() == id)
            {
                if (! child.hasType (paramType))
                {
                    otherTypeAfterFirst = otherTypeAfterFirst || first.isValid();
                }
                else if (first.isValid())
                {
                    tree.removeChild (i, nullptr);
                    continue;
                }
                else
                {
                    first = child;
                    otherTypeAfterFirst = false;
                }
            }

            ++i;
        }

        if (! first.isValid())
        {
            first = juce::ValueTree (paramType);
            first.setProperty (idProperty, id, nullptr);
            tree.appendChild (first, nullptr);
        }
        else if (otherTypeAfterFirst)
        {
            tree.moveChild (tree.indexOf (first), tree.getNumChildren() - 1, nullptr);
        }

        first.setProperty (valueProperty, legalParameterValue (first.getProperty (valueProperty), *parameter), nullptr);
    }
}

bool matchesExtra (const juce::ValueTree& child, const juce::String& key, const juce::String& treeName)
{
    return child.getType().toString().equalsIgnoreCase (treeName)
           && child.getProperty (idProperty).toString().equalsIgnoreCase (key);
}
} // namespace

//==============================================================================
void PluginProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameterState.copyState();
    if (! state.isValid())
        return;

    removeABSlots (state);

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PluginProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    auto tree = StateBlob::readTree (data, (size_t) sizeInBytes);
    if (! tree.isValid())
        return;

    removeABSlots (tree);
    sanitiseParameters (tree, parameterState, parameterIds);
    parameterState.replaceState (tree);
}

//==============================================================================
void PluginProcessor::setEXTRAState (juce::var value, juce::String key, juce::String treeName)
{
    if (treeName.isEmpty())
        return;

    auto root = parameterState.state;
    bool found = false;

    for (auto child : root)
    {
        if (matchesExtra (child, key, treeName))
        {
            child.setProperty (valueProperty, value, &undoManager);
            found = true;
        }
    }

    if (! found)
    {
        juce::ValueTree child { juce::Identifier (treeName) };
        child.setProperty (idProperty, key, &undoManager);
        child.setProperty (valueProperty, value, &undoManager);
        root.appendChild (child, &undoManager);
    }
}

juce::var PluginProcessor::getEXTRAState (juce::String key, juce::String treeName)
{
    const auto root = parameterState.state;

    if (treeName.isEmpty() || ! root.getChildWithName (juce::Identifier (treeName)).isValid())
        return "-1";

    for (const auto& child : root)
        if (matchesExtra (child, key, treeName))
            return child.getProperty (valueProperty, "-1");

    return "-1";
}

bool PluginProcessor::valueTreeHasExtra (juce::String key, juce::String treeName)
{
    if (treeName.isEmpty())
        return false;

    for (const auto& child : parameterState.state)
        if (matchesExtra (child, key, treeName))
            return true;

    return false;
}
