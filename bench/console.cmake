# Console control: a keystroke's repaint in a console of 100,000 lines against one of 1,000 lines.
qz_bench(console SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/console_bench.cpp LIBS qz_devices_gui Qt6::Widgets)
