# The INI reader and writer on arbitrary file contents.
parlavo_add_fuzz(fuzz_ini_reader ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_ini_reader.cpp platform)
