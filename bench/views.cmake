# Curve view: live append through the channel notifications, and a dropped recording to the first
# full paint against loading it alone.
qz_bench(views SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/views_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/benchMemory.h LIBS qz_views qz_data qz_ylfgen)
