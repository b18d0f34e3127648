# Read by CTest after the tests are discovered. scripts/test.sh runs four tests per core, most of
# them waiting; a test that computes against a deadline of its own takes the room of eight, so
# that the others leave it about two cores.
foreach(_test IN ITEMS XmlHttpRequestTest.AStreamBodyIsNotHeldInMemory)
    set_tests_properties(${_test} PROPERTIES PROCESSORS 8)
endforeach()
