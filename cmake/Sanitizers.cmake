# AddressSanitizer and UndefinedBehaviorSanitizer over the whole tree, for a second
# build folder that the test command runs (scripts/test). Qt and the other system
# libraries stay uninstrumented; their run-time options are in scripts/sanitizer-options.

option(PALMCRAFT_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(PALMCRAFT_SANITIZE)
    # Any finding ends the program, so a test that meets one fails.
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    # The build runs on every test command: cheap code generation, and line tables
    # only, enough for a report to name file and line.
    foreach(config IN ITEMS RELWITHDEBINFO RELEASE DEBUG MINSIZEREL)
        set(CMAKE_CXX_FLAGS_${config} "-O1 -g1")
    endforeach()
endif()
