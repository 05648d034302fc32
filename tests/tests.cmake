# Golden CLI tests: one ctest entry per area folder under tests/golden.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
file(GLOB golden_areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/golden/*)
foreach(area ${golden_areas})
  if(IS_DIRECTORY ${area})
    get_filename_component(area_name ${area} NAME)
    add_test(NAME golden_${area_name}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/golden.py $<TARGET_FILE:vorn> ${area})
  endif()
endforeach()
