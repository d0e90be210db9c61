# Files embedded into the plug-in as binary data.
set(K19VARN_RESOURCE_FILES
)
list(TRANSFORM K19VARN_RESOURCE_FILES PREPEND "${CMAKE_CURRENT_LIST_DIR}/")
