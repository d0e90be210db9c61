// The two comparison slots: toggling and copying between A and B.
#include "StateTestHelpers.h"

using namespace StateTest;

namespace
{
// Each test gets a fresh processor and a reference to its A|B slot manager; drive() and setDrive()
// read and write the pDriveSldr parameter through the shared test helpers.
class ABSlots : public ::testing::Test
{
protected:
    float drive() { return parameterValue (processor, pDriveSldr); }
    void setDrive (float value) { setParameter (processor, pDriveSldr, value); }

    // Slots are compared as XML text, so an assertion catches any change to the stored tree and
    // not only a change to one property.
    juce::String slotXml (const juce::ValueTree& slot) { return slot.toXmlString(); }

    PluginProcessor processor;
    // This member is initialized after processor because members are built in declaration order,
    // and the reference is only good while this fixture's processor lives.
    ABSlotManager& slots = processor.abSlots;
};
} // namespace

// The first toggle stores the live state into both slots and then switches to B, so B starts equal
// to A and the values you hear stay put: drive 5 in the parameter and in its driveValue mirror,
// and flavor 2.
TEST_F (ABSlots, FirstPressKeepsTheSoundAndBStartsAsACopy)
{
    setDrive (5.0f);
    setParameter (processor, pFlavorSldr, 2.0f);

    slots.toggleActive();

    EXPECT_FALSE (slots.isAActive());
    EXPECT_TRUE (slots.slotAStored);
    EXPECT_TRUE (slots.slotBStored);
    EXPECT_FLOAT_EQ (drive(), 5.0f);
    EXPECT_FLOAT_EQ (processor.driveValue.get(), 5.0f);
    EXPECT_FLOAT_EQ (parameterValue (processor, pFlavorSldr), 2.0f);
}

// A holds drive 5 and intensity 30, and B holds 10 and 70; each toggle must bring back both the
// parameter with its mirror and the EXTRA value of the side it switches to.
TEST_F (ABSlots, EachSideKeepsItsOwnSettingAcrossPresses)
{
    setDrive (5.0f);
    processor.setEXTRAState (30, Globals::pIntensityS, Globals::pEXTRATree);

    slots.toggleActive(); // to B
    setDrive (10.0f);
    processor.setEXTRAState (70, Globals::pIntensityS, Globals::pEXTRATree);

    slots.toggleActive(); // to A
    EXPECT_TRUE (slots.isAActive());
    EXPECT_FLOAT_EQ (drive(), 5.0f);
    EXPECT_FLOAT_EQ (processor.driveValue.get(), 5.0f);
    EXPECT_EQ ((int) processor.getEXTRAState (Globals::pIntensityS, Globals::pEXTRATree), 30);

    slots.toggleActive(); // to B
    EXPECT_FLOAT_EQ (drive(), 10.0f);
    EXPECT_FLOAT_EQ (processor.driveValue.get(), 10.0f);
    EXPECT_EQ ((int) processor.getEXTRAState (Globals::pIntensityS, Globals::pEXTRATree), 70);
}

// The copy snapshots A into B without switching, so only B is marked stored. The later edit to 8
// lives only in A's live state; the toggle to B saves 8 into A and loads the copied 5, and
// toggling back restores 8.
TEST_F (ABSlots, CopyOnAThenToggleGivesBWhatAHadAtTheCopy)
{
    setDrive (5.0f);
    slots.copyActiveToInactive();
    EXPECT_TRUE (slots.isAActive());
    EXPECT_TRUE (slots.slotBStored);
    EXPECT_FALSE (slots.slotAStored);
    EXPECT_FLOAT_EQ (drive(), 5.0f);

    setDrive (8.0f); // later edits on A must not reach B

    slots.toggleActive();
    EXPECT_FLOAT_EQ (drive(), 5.0f);

    slots.toggleActive();
    EXPECT_FLOAT_EQ (drive(), 8.0f);
}

// On B the copy goes the other way and fills A with 12. The later edit to 1 stays in B, and
// toggling to A brings back 12.
TEST_F (ABSlots, CopyOnBGoesToA)
{
    slots.toggleActive(); // to B
    setDrive (12.0f);
    slots.copyActiveToInactive();
    EXPECT_FALSE (slots.isAActive());
    EXPECT_FLOAT_EQ (drive(), 12.0f);

    setDrive (1.0f);
    slots.toggleActive(); // to A
    EXPECT_FLOAT_EQ (drive(), 12.0f);
}

// The three toggles leave both slots stored. loadState then replaces only the live parameters, so
// both stored trees stay unchanged as XML text.
TEST_F (ABSlots, RestoringWhileOnBChangesTheLiveStateOnly)
{
    setDrive (5.0f);
    slots.toggleActive(); // to B
    setDrive (6.0f);
    slots.toggleActive(); // to A
    slots.toggleActive(); // to B, both slots stored

    const auto storedA = slotXml (slots.slotA);
    const auto storedB = slotXml (slots.slotB);

    loadState (processor, blobOf (stateXml (13.0f, 0.0f, 0.0f, 0.0f, 0.0f)));

    EXPECT_FLOAT_EQ (drive(), 13.0f);
    EXPECT_FALSE (slots.isAActive());
    EXPECT_EQ (slotXml (slots.slotA), storedA);
    EXPECT_EQ (slotXml (slots.slotB), storedB);

    // The restored setting is B's working setting: it is what A|B stores.
    slots.toggleActive();
    EXPECT_FLOAT_EQ (drive(), 5.0f);
    // The toggle to A stored the restored 13 as B's slot, so switching back to B returns 13 and
    // not the 6 it held before.
    slots.toggleActive();
    EXPECT_FLOAT_EQ (drive(), 13.0f);
}

// Each round first makes an undoable EXTRA write, and the ASSERT confirms there is history. It
// then checks that a toggle empties it; two rounds cover the press from A to B and the press from
// B to A.
TEST_F (ABSlots, EveryPressClearsTheUndoHistory)
{
    for (int press = 0; press < 2; ++press)
    {
        processor.setEXTRAState (press, Globals::pIntensityS, Globals::pEXTRATree);
        ASSERT_TRUE (processor.undoManager.canUndo());

        slots.toggleActive();
        EXPECT_FALSE (processor.undoManager.canUndo()) << "press " << press;
    }
}

// Even with A stored at 4 and drive 9 live on B, the saved state has no ABSlots child and records
// the live 9.
TEST_F (ABSlots, SlotsNeverReachTheSavedState)
{
    setDrive (4.0f);
    slots.toggleActive();
    setDrive (9.0f);

    auto xml = xmlOf (saveState (processor));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getChildByName ("ABSlots"), nullptr);
    EXPECT_DOUBLE_EQ (paramElement (*xml, pDriveSldr)->getDoubleAttribute ("value"), 9.0);
}
