# The pack file, the sound player and the program's sound effects (no widgets).
target_sources(moyin_components PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/DataBuilder.h ${CMAKE_CURRENT_LIST_DIR}/DataBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LmBass.h ${CMAKE_CURRENT_LIST_DIR}/LmBass.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SoundEffects.h ${CMAKE_CURRENT_LIST_DIR}/SoundEffects.cpp)
target_link_libraries(moyin_components PUBLIC ZLIB::ZLIB ${CMAKE_DL_LIBS})
