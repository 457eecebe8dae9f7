# The session file's reader on arbitrary file contents.
parlavo_add_fuzz(fuzz_session_reader ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_session_reader.cpp settings)
