// Saving and restoring the processor's state, and the extra values kept in it.
#include "StateTestHelpers.h"

#include <cmath>

using namespace StateTest;

namespace
{
// Each test gets a fresh processor, which already carries the default preset's extras.
class SessionState : public ::testing::Test
{
protected:
    PluginProcessor processor;
};

// Each entry points at one of the global id strings rather than holding its own string, together
// with the value expected for it.
struct Expected
{
    const juce::String* id;
    float value;
};
} // namespace

//==============================================================================
TEST_F (SessionState, FreshInstanceSavesDefaultsAndTheDefaultPresetsExtras)
{
    // The blob layout is a 4-byte tag, a 4-byte little-endian length, the XML text, and one
    // trailing zero byte. The length therefore equals the total size minus 9; for example, a
    // 200-byte blob stores 191.
    const auto blob = saveState (processor);
    const auto* bytes = static_cast<const unsigned char*> (blob.getData());

    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (0, std::memcmp (bytes, "VC2!", 4));
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) blob.getSize() - 9);
    EXPECT_EQ (bytes[blob.getSize() - 1], 0);

    // The text starts at offset 8 and runs for size minus 9 bytes, which excludes both the header
    // and the trailing zero.
    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), blob.getSize() - 9);
    // The declaration and the root are joined by a single space on one line, and no newline
    // appears anywhere in the text.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <K19Varn>")) << text;
    EXPECT_FALSE (text.containsChar ('\n'));

    auto xml = xmlOf (blob);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "K19Varn");
    EXPECT_EQ (xml->getNumAttributes(), 0);

    const Expected defaults[] = { { &pDriveSldr, 0.0f }, { &pFlavorSldr, 1.0f }, { &pTrimSldr, 0.0f }, { &pBypassBtn, 0.0f }, { &pMatchBtn, 0.0f } };
    for (const auto& [id, value] : defaults)
    {
        const auto* param = paramElement (*xml, *id);
        ASSERT_NE (param, nullptr) << *id;
        EXPECT_EQ (param->getDoubleAttribute ("value", -99.0), value) << *id;
    }
    // Exactly five children tagged Globals::pJUCETree must exist, one per parameter, with no
    // duplicates.
    int params = 0;
    for (auto* child : xml->getChildWithTagNameIterator (Globals::pJUCETree))
        params += child != nullptr ? 1 : 0;
    EXPECT_EQ (params, 5);

    // A missing key returns "(absent)", which can never equal any of the expected values.
    auto extra = [&xml] (const juce::String& key) -> juce::String {
        for (auto* child : xml->getChildWithTagNameIterator (Globals::pEXTRATree))
            if (child->getStringAttribute ("id") == key)
                return child->getStringAttribute ("value");
        return "(absent)";
    };
    EXPECT_EQ (extra (Globals::pPresetName), "Default");
    // The width is compared as a number because it is stored as "780.0".
    EXPECT_EQ (extra (Globals::pWindowWidth).getDoubleValue(), 780.0);
    EXPECT_EQ (extra (Globals::pWindowHeight).getDoubleValue(), 577.0);
}

// A restore must reach both the parameters and the processor's mirrored values that are read
// through get().
TEST_F (SessionState, RestoredValuesReachParametersAndMirrors)
{
    loadState (processor, blobOf (stateXml (12.0f, 2.0f, 6.0f, 1.0f, 0.0f)));

    const Expected restored[] = { { &pDriveSldr, 12.0f }, { &pFlavorSldr, 2.0f }, { &pTrimSldr, 6.0f }, { &pBypassBtn, 1.0f } };
    for (const auto& [id, value] : restored)
        EXPECT_FLOAT_EQ (parameterValue (processor, *id), value) << *id;

    EXPECT_FLOAT_EQ (processor.driveValue.get(), 12.0f);
    EXPECT_FLOAT_EQ (processor.flavorValue.get(), 2.0f);
    EXPECT_FLOAT_EQ (processor.trimValue.get(), 6.0f);
    EXPECT_FLOAT_EQ (processor.bypassValue.get(), 1.0f);
}

// The state is moved into a second processor, and that processor's save must match the first byte
// for byte, including the EXTRA values.
TEST_F (SessionState, SaveThenLoadGivesBackTheSameState)
{
    setParameter (processor, pDriveSldr, 7.3f);
    setParameter (processor, pFlavorSldr, 0.0f);
    setParameter (processor, pTrimSldr, 12.5f);
    processor.setEXTRAState ("Drums/Punchy", Globals::pPresetName, Globals::pEXTRATree);
    processor.setEXTRAState (42.5, Globals::pIntensityS, Globals::pEXTRATree);
    const auto saved = saveState (processor);

    PluginProcessor other;
    loadState (other, saved);

    EXPECT_FLOAT_EQ (parameterValue (other, pDriveSldr), 7.3f);
    EXPECT_FLOAT_EQ (parameterValue (other, pFlavorSldr), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (other, pTrimSldr), 12.5f);
    EXPECT_EQ (other.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(), "Drums/Punchy");
    EXPECT_EQ ((double) other.getEXTRAState (Globals::pIntensityS, Globals::pEXTRATree), 42.5);
    EXPECT_EQ (saveState (other), saved);
}

// The child is appended to the live tree without undo. Saving leaves it out, and loading a blob
// with two ABSlots children drops both while still applying drive 3.
TEST_F (SessionState, ABSlotsAreNeverSavedAndDroppedOnLoad)
{
    processor.parameterState.state.appendChild (juce::ValueTree ("ABSlots"), nullptr);
    auto saved = xmlOf (saveState (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getChildByName ("ABSlots"), nullptr);

    loadState (processor, blobOf (stateXml (3.0f, 1.0f, 0.0f, 0.0f, 0.0f,
                                            "<ABSlots a=\"1\"/><ABSlots><PARAM id=\"x\"/></ABSlots>")));
    EXPECT_FALSE (processor.parameterState.state.getChildWithName ("ABSlots").isValid());
    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 3.0f);
}

// After loading a state with no extras there is no EXTRA child at all, and every missing key reads
// as "-1".
TEST_F (SessionState, StateWithoutExtrasLoadsAndReadsAsAbsent)
{
    loadState (processor, blobOf (stateXml (4.0f, 1.0f, 0.0f, 0.0f, 0.0f)));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 4.0f);
    EXPECT_FALSE (processor.parameterState.state.getChildWithName (Globals::pEXTRATree).isValid());
    for (const auto* key : { &Globals::pWindowWidth, &Globals::pIntensityS, &Globals::pPresetName })
        EXPECT_EQ (processor.getEXTRAState (*key, Globals::pEXTRATree).toString(), "-1") << *key;
}

// A root tag other than K19Varn still loads its PARAM values, and both that tag and the unknown
// Custom child come back out on save.
TEST_F (SessionState, ForeignRootAndUnknownChildrenAreKept)
{
    loadState (processor, blobOf ("<OtherPlugin><PARAM id=\"" + pDriveSldr + "\" value=\"5\"/>"
                                                                             "<Custom note=\"keep me\"/></OtherPlugin>"));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 5.0f);
    auto saved = xmlOf (saveState (processor));
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (saved->getTagName(), "OtherPlugin");
    ASSERT_NE (saved->getChildByName ("Custom"), nullptr);
    EXPECT_EQ (saved->getChildByName ("Custom")->getStringAttribute ("note"), "keep me");
}

// The restored state has no drive or bypass entry, and its flavor entry has no value. These take
// their defaults (0, 1 and 0) instead of keeping 9, 2 and 1, while trim gets its stored 5.
TEST_F (SessionState, ParameterMissingFromRestoredStateTakesItsDefault)
{
    setParameter (processor, pDriveSldr, 9.0f);
    setParameter (processor, pFlavorSldr, 2.0f);
    setParameter (processor, pBypassBtn, 1.0f);

    loadState (processor, blobOf ("<K19Varn><PARAM id=\"" + pTrimSldr + "\" value=\"5\"/>"
                                                                        "<PARAM id=\""
                                  + pFlavorSldr + "\"/></K19Varn>"));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, pFlavorSldr), 1.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, pBypassBtn), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, pTrimSldr), 5.0f);
    EXPECT_FLOAT_EQ (processor.driveValue.get(), 0.0f);

    // After the restore, all five parameters are written with a value attribute, including those
    // that were missing or had no value.
    auto saved = xmlOf (saveState (processor));
    for (const auto* id : { &pDriveSldr, &pFlavorSldr, &pTrimSldr, &pBypassBtn, &pMatchBtn })
    {
        const auto* param = paramElement (*saved, *id);
        ASSERT_NE (param, nullptr) << *id;
        EXPECT_TRUE (param->hasAttribute ("value")) << *id;
    }
}

//==============================================================================
// Stored values are outside input: whatever they hold, the parameters end up
// with a legal number, and the saved state says the same.
TEST_F (SessionState, StoredParameterValuesAreLimitedOrDefaulted)
{
    struct Case
    {
        const juce::String* id;
        const char* stored;
        float expected;
    };

    // Unreadable text, including "nan", "inf" and partial numbers, gives the default. Finite
    // values past the range are limited: 1e309 overflows to drive's top of 18, and -1e309 to 0.
    // Values are rounded to the step, so 7.26 gives 7.3 and flavor 1.6 gives 2. Bypass rounds 0.7
    // to 1 and 0.2 to 0.
    const Case cases[] = {
        { &pDriveSldr, "abc", 0.0f },
        { &pDriveSldr, "", 0.0f },
        { &pDriveSldr, "nan", 0.0f },
        { &pDriveSldr, "NaN", 0.0f },
        { &pDriveSldr, "inf", 0.0f },
        { &pDriveSldr, "5abc", 0.0f },
        { &pDriveSldr, "0x10", 0.0f },
        { &pDriveSldr, "1,5", 0.0f },
        { &pDriveSldr, "\xd9\xa3", 0.0f }, // ARABIC-INDIC DIGIT THREE
        { &pDriveSldr, "1e309", 18.0f },
        { &pDriveSldr, "-1e309", 0.0f },
        { &pDriveSldr, "1e99999999999", 18.0f },
        { &pDriveSldr, "1e-99999999999", 0.0f },
        { &pDriveSldr, "100", 18.0f },
        { &pDriveSldr, "-5", 0.0f },
        { &pDriveSldr, " 6.5 ", 6.5f },
        { &pDriveSldr, "7.26", 7.3f },
        { &pDriveSldr, "1.2e1", 12.0f },
        { &pFlavorSldr, "1.6", 2.0f },
        { &pFlavorSldr, "7", 2.0f },
        { &pFlavorSldr, "zero", 1.0f },
        { &pTrimSldr, "-3", 0.0f },
        { &pTrimSldr, "31", 30.0f },
        { &pBypassBtn, "0.7", 1.0f },
        { &pBypassBtn, "0.2", 0.0f },
        { &pBypassBtn, "ON", 0.0f },
        { &pBypassBtn, "3", 1.0f },
    };

    for (const auto& c : cases)
    {
        // The trace labels each failure with the id and raw text of its case.
        SCOPED_TRACE (*c.id + " = \"" + c.stored + "\"");

        // Away from the default, so "default" and "unchanged" differ.
        setParameter (processor, pDriveSldr, 9.0f);
        setParameter (processor, pFlavorSldr, 0.0f);
        setParameter (processor, pTrimSldr, 10.0f);
        setParameter (processor, pBypassBtn, 1.0f);

        loadState (processor, blobOf ("<K19Varn><PARAM id=\"" + *c.id + "\" value=\""
                                      + juce::String::fromUTF8 (c.stored) + "\"/></K19Varn>"));

        // Both the parameter and the saved text are checked, so no value like "nan" or "inf" can
        // reach a later save.
        const auto value = parameterValue (processor, *c.id);
        EXPECT_TRUE (std::isfinite (value));
        EXPECT_NEAR (value, c.expected, 1.0e-5f);

        auto saved = xmlOf (saveState (processor));
        ASSERT_NE (saved, nullptr);
        const auto* param = paramElement (*saved, *c.id);
        ASSERT_NE (param, nullptr);
        const auto text = param->getStringAttribute ("value");
        EXPECT_TRUE (text.containsOnly ("0123456789.-e")) << text;
        EXPECT_NEAR (text.getDoubleValue(), c.expected, 1.0e-5);
    }

    EXPECT_TRUE (std::isfinite (processor.driveValue.get()));
}

// The first value attribute (3) wins over the repeated "nan", and the second drive PARAM is
// ignored. Save keeps one drive child, and reloading that save reproduces the same bytes.
TEST_F (SessionState, RepeatedChildrenAndAttributesUseTheFirst)
{
    loadState (processor, blobOf ("<K19Varn>"
                                  "<PARAM id=\""
                                  + pDriveSldr + "\" value=\"3\" value=\"nan\"/>"
                                                 "<PARAM id=\""
                                  + pDriveSldr + "\" value=\"5\"/>"
                                                 "</K19Varn>"));

    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 3.0f);

    const auto saved = saveState (processor);
    auto xml = xmlOf (saved);
    int driveChildren = 0;
    for (auto* child : xml->getChildWithTagNameIterator (Globals::pJUCETree))
        driveChildren += child->getStringAttribute ("id") == pDriveSldr ? 1 : 0;
    EXPECT_EQ (driveChildren, 1);
    EXPECT_EQ (paramElement (*xml, pDriveSldr)->getDoubleAttribute ("value"), 3.0);

    PluginProcessor other;
    loadState (other, saved);
    EXPECT_EQ (saveState (other), saved);
}

// The parameter state would bind a parameter to any later child carrying its
// id; only the PARAM child may set it.
TEST_F (SessionState, OnlyParamChildrenSetParameters)
{
    loadState (processor, blobOf ("<K19Varn>"
                                  "<PARAM id=\""
                                  + pBypassBtn + "\" value=\"0\"/>"
                                                 "<P id=\""
                                  + pBypassBtn + "\" value=\"nan\"/>"
                                                 "<PARAM id=\""
                                  + pDriveSldr + "\" value=\"5\"/>"
                                                 "<EXTRA id=\""
                                  + pDriveSldr + "\" value=\"17\"/>"
                                                 "<EXTRA id=\""
                                  + pTrimSldr + "\" value=\"20\"/>"
                                                "</K19Varn>"));

    EXPECT_FLOAT_EQ (parameterValue (processor, pBypassBtn), 0.0f);
    EXPECT_FLOAT_EQ (processor.bypassValue.get(), 0.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 5.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, pTrimSldr), 0.0f);

    // The other children are kept as they were.
    EXPECT_EQ ((int) processor.getEXTRAState (pDriveSldr, Globals::pEXTRATree), 17);
    EXPECT_EQ ((int) processor.getEXTRAState (pTrimSldr, Globals::pEXTRATree), 20);

    // A parameter change lands in the PARAM child, and a reload reads it back.
    setParameter (processor, pDriveSldr, 9.0f);
    // The save must carry 9 in the PARAM child, not 17 from the EXTRA with the same id, and a
    // second processor must read back 9.
    const auto saved = saveState (processor);
    EXPECT_EQ (paramElement (*xmlOf (saved), pDriveSldr)->getDoubleAttribute ("value"), 9.0);

    PluginProcessor other;
    loadState (other, saved);
    EXPECT_FLOAT_EQ (parameterValue (other, pDriveSldr), 9.0f);
    EXPECT_EQ (saveState (other), saved);
}

// Every layout is preceded by drive 1, so reading 8 proves that layout was parsed. The layouts
// cover CRLF pretty printing, single quotes with a comment and CDATA, attributes split across
// lines, and entity and character references.
TEST_F (SessionState, OtherLayoutsOfTheSameTreeLoad)
{
    const juce::String drive = "<PARAM id=\"" + pDriveSldr + "\" value=\"";
    const juce::String layouts[] = {
        // the framework's default text layout, as the "Set Default Size" command writes it
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<K19Varn>\r\n  " + drive + "8\"/>\r\n</K19Varn>\r\n",
        "<!-- note --><K19Varn><PARAM id='" + pDriveSldr + "' value='8'/><![CDATA[x]]></K19Varn>",
        "<K19Varn>\n  <PARAM\n    id=\"" + pDriveSldr + "\"\n    value=\"8\"\n  />\n</K19Varn >",
        "<K19Varn><EXTRA id=\"vx_k19_presetname\" value=\"A &amp; B &#233; &#x1F600;\"/>" + drive + "8\"/></K19Varn>",
    };

    for (const auto& layout : layouts)
    {
        setParameter (processor, pDriveSldr, 1.0f);
        loadState (processor, blobOf (layout));
        EXPECT_FLOAT_EQ (parameterValue (processor, pDriveSldr), 8.0f) << layout;
    }

    // The preset name comes from the last layout, with &amp; and the two character references
    // turned into their characters.
    EXPECT_EQ (processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(),
               juce::String::fromUTF8 ("A & B \xc3\xa9 \xf0\x9f\x98\x80"));
}

//==============================================================================
// Bytes that are not a readable state change nothing.
TEST_F (SessionState, UnreadableBlobsLeaveTheStateUnchanged)
{
    // The reference state has drive 17 and trim 29, which the checks after each case compare
    // against.
    const auto valid = stateXml (17.0f, 0.0f, 29.0f, 1.0f, 0.0f);
    const auto validText = valid.toStdString();
    // Wraps the valid XML with a chosen length value, so only the length field is wrong.
    auto withLength = [&validText] (juce::uint32 length) { return rawBlob (validText, length); };
    // Builds a root holding the given depth of nested n elements, with a matching length.
    auto nested = [] (int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i)
        {
            open += "<n>";
            close += "</n>";
        }
        const auto text = "<K19Varn>" + open + close + "</K19Varn>";
        return rawBlob (text, (juce::uint32) text.size());
    };
    // Each entity repeats the previous one ten times, so &c; would expand to 1000 characters.
    const auto laughs = juce::String ("<?xml version=\"1.0\"?><!DOCTYPE K19Varn [<!ENTITY a \"aaaaaaaaaa\">"
                                      "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">]>")
                        + "<K19Varn><EXTRA id=\"x\" value=\"&c;\"/></K19Varn>";
    const auto validBytes = blobOf (valid);
    const std::string cutSequence = "<K19Varn a=\"\xf0";

    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
    };

    // Each case must leave the saved bytes identical to before and keep drive 17 and trim 29. The
    // cases cover header and length errors, malformed XML, bad encoding, entity and reference
    // errors, and nesting depth.
    const Case cases[] = {
        { "nothing", {} },
        { "one byte", bytesOf ({ 0x56 }) },
        { "magic only", bytesOf ({ 0x56, 0x43, 0x32, 0x21 }) },
        { "header of 8 bytes", bytesOf ({ 0x56, 0x43, 0x32, 0x21, 4, 0, 0, 0 }) },
        { "wrong magic", [&] { auto b = validBytes; static_cast<char*> (b.getData())[0] = 'W'; return b; }() },
        { "zero length", withLength (0) },
        { "length above 2^31", withLength (0x80000010u) },
        { "length cutting the XML", withLength (60) },
        { "broken XML", blobOf ("<K19Varn><PARAM id=\"a\" value=\"1\"></K19Varn>") },
        { "text only", blobOf ("hello") },
        { "two roots", blobOf ("<K19Varn/><K19Varn/>") },
        { "mismatched end tag", blobOf ("<K19Varn><PARAM></EXTRA></K19Varn>") },
        { "unquoted attribute", blobOf ("<K19Varn a=1/>") },
        { "invalid UTF-8", rawBlob ("<K19Varn a=\"\xff\xfe\"/>", 17) },
        { "UTF-8 sequence cut at the end of the data", rawBlob (cutSequence, (juce::uint32) cutSequence.size(), false) },
        { "entity declarations", blobOf (laughs) },
        { "external entity", blobOf ("<!DOCTYPE K19Varn [<!ENTITY x SYSTEM \"/etc/passwd\">]><K19Varn a=\"&x;\"/>") },
        { "unknown entity", blobOf ("<K19Varn a=\"&nbsp;\"/>") },
        { "binary value with a bogus size", blobOf ("<K19Varn><EXTRA id=\"x\" base64:value=\"-1.AAAA\"/></K19Varn>") },
        { "character reference to 0", blobOf ("<K19Varn a=\"&#0;\"/>") },
        { "character reference beyond Unicode", blobOf ("<K19Varn a=\"&#x110000;\"/>") },
        { "character reference to a surrogate", blobOf ("<K19Varn a=\"&#xD800;\"/>") },
        { "unterminated character reference", blobOf ("<K19Varn>&#x") },
        { "processing instruction before text", blobOf ("<K19Varn><?x?>text</K19Varn>") },
        { "nesting beyond the limit", nested (40) },
        { "nesting deep enough to exhaust the stack", nested (100000) },
    };

    loadState (processor, validBytes);
    // The marker is set after the valid load, so a case that quietly reapplied the valid XML would
    // show up as a difference.
    processor.setEXTRAState ("marker", Globals::pPresetName, Globals::pEXTRATree);
    const auto before = saveState (processor);

    for (const auto& c : cases)
    {
        loadState (processor, c.blob);
        EXPECT_EQ (saveState (processor), before) << c.what;
        EXPECT_FLOAT_EQ (processor.driveValue.get(), 17.0f) << c.what;
        EXPECT_FLOAT_EQ (processor.trimValue.get(), 29.0f) << c.what;
    }

    // A null pointer with a positive size, and a negative size with real data, must both be
    // ignored.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (validBytes.getData(), -5);
    EXPECT_EQ (saveState (processor), before);

    // Within the limit, depth is fine.
    loadState (processor, nested (20));
    // Depth 20 is accepted while 40 is refused, so the nesting limit lies between them.
    EXPECT_TRUE (processor.parameterState.state.getChildWithName ("n").isValid());
}

// A restore empties the undo history, so undo cannot step back into the state from before the
// load.
TEST_F (SessionState, RestoreClearsTheUndoHistory)
{
    processor.setEXTRAState (30, Globals::pIntensityS, Globals::pEXTRATree);
    ASSERT_TRUE (processor.undoManager.canUndo());

    loadState (processor, blobOf (stateXml (2.0f, 1.0f, 0.0f, 0.0f, 0.0f)));
    EXPECT_FALSE (processor.undoManager.canUndo());
}

//==============================================================================
TEST_F (SessionState, ExtraKeyWrittenAgainInAnyCaseUpdatesOneChild)
{
    // Four writes use the key and type in different cases. All of them hit one child, which ends
    // at 1100, and reads match without regard to case too.
    auto& root = processor.parameterState.state;

    processor.setEXTRAState (800, Globals::pWindowWidth, Globals::pEXTRATree);
    processor.setEXTRAState (900, Globals::pWindowWidth, Globals::pEXTRATree);
    processor.setEXTRAState (1000, Globals::pWindowWidth.toUpperCase(), Globals::pEXTRATree);
    processor.setEXTRAState (1100, Globals::pWindowWidth, Globals::pEXTRATree.toLowerCase());

    EXPECT_EQ (countChildren (root, Globals::pEXTRATree, Globals::pWindowWidth), 1);
    EXPECT_EQ ((int) processor.getEXTRAState (Globals::pWindowWidth, Globals::pEXTRATree), 1100);
    EXPECT_EQ ((int) processor.getEXTRAState (Globals::pWindowWidth.toUpperCase(), Globals::pEXTRATree), 1100);

    // A key not yet present is appended as the root's last child.
    processor.setEXTRAState (55.5, Globals::pIntensityS, Globals::pEXTRATree);
    EXPECT_EQ (root.getChild (root.getNumChildren() - 1).getProperty ("id").toString(), Globals::pIntensityS);
}

TEST_F (SessionState, ExtraReadsAndPresence)
{
    // A missing key, or a type name no child has, reads as "-1".
    EXPECT_EQ (processor.getEXTRAState ("vx_k19_never_written", Globals::pEXTRATree).toString(), "-1");
    EXPECT_FALSE (processor.valueTreeHasExtra ("vx_k19_never_written", Globals::pEXTRATree));
    EXPECT_EQ (processor.getEXTRAState (Globals::pPresetName, "NoSuchType").toString(), "-1");

    processor.setEXTRAState ("Drums/Punchy", Globals::pPresetName, Globals::pEXTRATree);
    EXPECT_TRUE (processor.valueTreeHasExtra (Globals::pPresetName, Globals::pEXTRATree));
    EXPECT_TRUE (processor.valueTreeHasExtra (Globals::pPresetName.toUpperCase(), Globals::pEXTRATree));
    EXPECT_EQ (processor.getEXTRAState (Globals::pPresetName, Globals::pEXTRATree).toString(), "Drums/Punchy");

    // An EXTRA child without a value reads as absent.
    processor.parameterState.state.appendChild (juce::ValueTree (Globals::pEXTRATree).setProperty ("id", "bare", nullptr), nullptr);
    // A child with only an id and no value counts as absent when read.
    EXPECT_EQ (processor.getEXTRAState ("bare", Globals::pEXTRATree).toString(), "-1");
}

// The first write happens after clearing and the second in its own transaction. The first undo
// returns 40, and the second removes the child, so creating an extra is undoable too.
TEST_F (SessionState, ExtraWritesAreUndoable)
{
    processor.undoManager.clearUndoHistory();
    processor.setEXTRAState (40, Globals::pIntensityS, Globals::pEXTRATree);
    processor.undoManager.beginNewTransaction();
    processor.setEXTRAState (70, Globals::pIntensityS, Globals::pEXTRATree);

    processor.undoManager.undo();
    EXPECT_EQ ((int) processor.getEXTRAState (Globals::pIntensityS, Globals::pEXTRATree), 40);

    processor.undoManager.undo();
    EXPECT_FALSE (processor.valueTreeHasExtra (Globals::pIntensityS, Globals::pEXTRATree));
}

// Timer 0 fires twice and timer 1 once. The marker must be set once, with a single child, and
// timer 0 must end up stopped.
TEST_F (SessionState, RedDotTimerSetsTheMarkerOnce)
{
    processor.timerCallback (0);
    processor.timerCallback (0);
    processor.timerCallback (1);

    EXPECT_EQ (processor.redDotState, 1);
    EXPECT_EQ ((int) processor.getEXTRAState (Globals::pRedDotState, Globals::pEXTRATree), 1);
    EXPECT_EQ (countChildren (processor.parameterState.state, Globals::pEXTRATree, Globals::pRedDotState), 1);
    EXPECT_FALSE (processor.isTimerRunning (0));
}
