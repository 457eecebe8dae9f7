# The RTF reader of the log view, its writer and its piecewise length count.
parlavo_add_fuzz(fuzz_rtf_reader ${CMAKE_CURRENT_LIST_DIR}/fuzz_rtf_reader.cpp platform)
