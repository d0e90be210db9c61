# Files embedded into the plug-in as binary data.
#   VT323-Regular.ttf          display typeface (SIL OFL 1.1, VT323-OFL.txt)
#   DejaVuSans-VarnSymbols.ttf the few symbols VT323 lacks (DejaVuSans-LICENSE.txt)
#   presets/FactoryPresets.xml the factory presets a new presets folder gets
set(K19VARN_RESOURCE_FILES
    VT323-Regular.ttf
    DejaVuSans-VarnSymbols.ttf
    presets/FactoryPresets.xml
)
list(TRANSFORM K19VARN_RESOURCE_FILES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
