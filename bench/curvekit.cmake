# Curve kit: full repaints of long channels, pyramid build, live append with repaints.
qz_bench(curvekit SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/curvekit_bench.cpp LIBS qz_curvekit_widget)
