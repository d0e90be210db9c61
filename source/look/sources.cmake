# Files of this folder, relative to it.
set(K19VARN_LOOK_SOURCES
    ButtonLAF.cpp
    ButtonLAF.h
    EmbeddedFonts.cpp
    EmbeddedFonts.h
    JuceCompat.h
    PhosphorButtons.cpp
    PhosphorButtons.h
    PhosphorGlow.cpp
    PhosphorGlow.h
    PhosphorLookAndFeel.cpp
    PhosphorLookAndFeel.h
    PhosphorTheme.cpp
    PhosphorTheme.h
    UserTextFont.cpp
    UserTextFont.h
    VarnDraw.cpp
    VarnDraw.h
    VarnMessageBox.cpp
    VarnMessageBox.h
)
list(TRANSFORM K19VARN_LOOK_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
