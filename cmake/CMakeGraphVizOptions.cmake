# Options for `cmake --graphviz`: the layer targets and the programs only.
set(GRAPHVIZ_IGNORE_TARGETS "^test_" "Test$" "Bench$" "bench" "_tour$" "^GTest" "^bmp_io$" "^jpeg_io$"
    "^geometry_kernels$" "^tiff_codec" "^tiff_tool$" "^benchmark" "_fuzzer$")
set(GRAPHVIZ_EXTERNAL_LIBS OFF)
set(GRAPHVIZ_GENERATE_PER_TARGET OFF)
set(GRAPHVIZ_GENERATE_DEPENDERS OFF)
set(GRAPHVIZ_GRAPH_NAME "Tintwell layers")
