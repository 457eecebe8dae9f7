# Fuzz targets of the line converters, one a direction.
parlavo_add_fuzz(fuzz_jisconv_decode ${CMAKE_CURRENT_LIST_DIR}/fuzz_jisconv_decode.cpp jisconv)
parlavo_add_fuzz(fuzz_jisconv_encode ${CMAKE_CURRENT_LIST_DIR}/fuzz_jisconv_encode.cpp jisconv)
