# What the log's view reads out of a peer's line: formatting codes, addresses, the user's nickname.
parlavo_add_fuzz(fuzz_line_markup ${CMAKE_CURRENT_LIST_DIR}/fuzz_line_markup.cpp view)
