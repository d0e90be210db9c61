// The editor paints only what a meter tick changed; what it paints must be
// the picture a full repaint gives.

#include "ControlTestSupport.h"
#include "EditorSnapshots.h"

#include "look/PhosphorGlow.h"

namespace
{
// Returns the largest difference in any one channel over all pixels, from 0 to 255, and writes the
// first pixel reaching that value to where. Only a's size is walked, so b must be at least as
// large.
int largestDifference (const juce::Image& a, const juce::Image& b, juce::Point<int>* where = nullptr)
{
    int largest = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const auto d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                       std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
            if (d > largest)
            {
                largest = d;
                if (where != nullptr)
                    *where = { x, y };
            }
        }
    return largest;
}

juce::Image fullPaint (juce::Component& c)
{
    // The image starts cleared and transparent, and it is a software image so its pixels can be
    // read back directly.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Passing false keeps the component's own alpha level applied while it paints.
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace

TEST (EditorPainting, TicksPaintTheSamePictureAsAFullRepaint)
{
    // Two bus layouts at two widths make four rigs, and each one records and replays its own meter
    // stream.
    for (const auto* bus : { "stereo", "7.1.4" })
        for (const int width : { 780, 1170 })
        {
            EditorSnapshots::Rig rig (bus);
            rig.play (3.0, 0.0, true);
            // This is the recorded sequence of 240 meter frames replayed below, one per tick.
            const auto stream = EditorSnapshots::recordMeterStream (rig, 240, 0.0, true);

            auto editor = rig.openEditor (width);
            editor->setVisible (true);
            // setCachedComponentImage hands ownership to the editor, so dirty is not deleted here
            // and stays usable only while the editor lives.
            auto* dirty = new EditorSnapshots::DirtyRegion();
            editor->setCachedComponentImage (dirty);

            // The image starts as one full paint and afterwards receives only what each tick
            // paints.
            auto image = fullPaint (*editor);
            int painted = 0;
            for (const auto& frame : stream)
            {
                EditorSnapshots::publish (rig.processor, frame);
                editor->timerCallback (PluginEditor::meterTimer);
                // Only the ticks for which paintInto reports painting are counted, and more than
                // 100 are required so the comparison covers real changes.
                painted += dirty->paintInto (*editor, image) ? 1 : 0;
            }
            ASSERT_GT (painted, 100) << "the program moves the meters";

            juce::Point<int> where;
            // Painting a shape in pieces under different clips rounds a
            // few edge pixels differently: 3 levels in 255 at most.
            EXPECT_LE (largestDifference (image, fullPaint (*editor), &where), 3)
                << bus << " at " << width << ": at " << where.toString();
        }
}

TEST (EditorPainting, CheapPaintsMatchTheReferenceRendering)
{
    // The reference: every halo made whole and resampled on every paint.
    EditorSnapshots::Rig rig;
    rig.play (3.0, 0.0, true);
    auto editor = rig.openEditor (780);
    for (int i = 0; i < 60; ++i)
        rig.tick (*editor, 0.0, true);

    const auto cheap = fullPaint (*editor);

    // The composite mode is global, so it is set back to copyWhenSteady as soon as the reference
    // has been painted.
    PhosphorGlow::setCompositeMode (PhosphorGlow::CompositeMode::resampleEveryPaint);
    PluginEditor fresh (rig.processor);
    fresh.setSize (780, 577);
    // The fresh editor has had no ticks of its own, so the dial levels are copied across before
    // its two timer ticks.
    fresh.driveDial.signalDb = editor->driveDial.signalDb;
    fresh.driveDial.clipRingDb = editor->driveDial.clipRingDb;
    fresh.timerCallback (PluginEditor::meterTimer);
    fresh.timerCallback (PluginEditor::meterTimer);
    const auto reference = fullPaint (fresh);
    PhosphorGlow::setCompositeMode (PhosphorGlow::CompositeMode::copyWhenSteady);

    juce::Point<int> where;
    // The cheap paint may be at most 2 levels in 255 away from the reference in any channel.
    EXPECT_LE (largestDifference (cheap, reference, &where), 2) << "at " << where.toString();
}
