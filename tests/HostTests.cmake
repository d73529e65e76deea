# Tests of the engine host; included by tests/CMakeLists.txt.
corvanthe_engine_test(engine_instance_tests engine_host/EngineCreateTest.cpp)
corvanthe_engine_test(event_ring_tests engine_host/EventRingTest.cpp)
corvanthe_engine_test(render_callback_tests engine_host/RenderCallbackTest.cpp)
corvanthe_engine_test(callback_resources_tests engine_host/CallbackResourcesTest.cpp)
corvanthe_engine_test(audio_output_tests engine_host/AudioOutputTest.cpp)
corvanthe_engine_test(module_chain_tests engine_host/ModuleChainTest.cpp)
corvanthe_engine_test(audio_analysis_tests support/AudioAnalysisTest.cpp)

# The facade links the JUCE modules, which the engine-only build leaves out.
if(NOT CORVANTHE_ENGINE_ONLY)
    function(corvanthe_host_test name)
        add_executable(${name} ${ARGN})
        target_link_libraries(${name} PRIVATE corvanthe_host corvanthe_test_support GTest::gtest_main)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS host TIMEOUT 120)
    endfunction()

    corvanthe_host_test(facade_tests engine_host/FacadeTest.cpp)
endif()
