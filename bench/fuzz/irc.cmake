# The IRC receiver: arbitrary bytes through framing, decoding, dispatch and routing.
parlavo_add_fuzz(fuzz_irc_receive ${CMAKE_CURRENT_LIST_DIR}/fuzz_irc_receive.cpp irc present)
target_sources(fuzz_irc_receive PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/FakeClock.cpp)
target_include_directories(fuzz_irc_receive PRIVATE ${CMAKE_SOURCE_DIR}/tests)
