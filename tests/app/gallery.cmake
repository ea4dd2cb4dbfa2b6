# Contrast of every text and icon in the gallery's window pictures, measured on their pixels.
if(TARGET vertavo_gallery_pages)
  vertavo_add_test(gallery_contrast_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/gallery_contrast_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/contrast.cpp ${CMAKE_CURRENT_LIST_DIR}/contrast.h
    LIBS vertavo_gallery_pages
    MAIN gui)
  if(TARGET gallery_contrast_test)  # absent in the ThreadSanitizer build
    add_dependencies(gallery_contrast_test vertavo_history_chart)
  endif()
endif()
# The windows' palette for the desktop's colour scheme, and its live changes.
vertavo_add_test(app_palette_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/app_palette_test.cpp
  LIBS vertavo_app
  MAIN gui)
