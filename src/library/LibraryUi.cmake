# The image library dialog, kept apart from the store so that the store stays free of widgets.
add_library(moyin_library_ui STATIC AddImageForm.h AddImageForm.cpp)
target_include_directories(moyin_library_ui PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(moyin_library_ui PUBLIC moyin_library moyin_core moyin_widgets Qt6::Widgets)
