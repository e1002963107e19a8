# Map track: a track of one million GPS samples built from a loaded recording (coloured by an
# overlay) and its first paint, against copying the samples alone; panning the built track.
qz_bench(map SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/map_bench.cpp LIBS qz_views qz_map qz_data)
