# aur_typelib(<target> <description> <stem>)
# Makes <stem>.h (the library's interfaces), <stem>.cpp (its description tables, proxies and
# stubs) and <stem>.tlb (the binary library a resource script carries as TYPELIB) in the
# target's binary folder from the readable description, and adds the first two to target.
function(aur_typelib target description stem)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${stem})
  add_custom_command(
    OUTPUT ${out}.h ${out}.cpp ${out}.tlb
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/typelib/typelibgen.py
            ${description} ${out}.h ${out}.cpp ${out}.tlb
    DEPENDS ${description} ${PROJECT_SOURCE_DIR}/tools/typelib/typelibgen.py
    COMMENT "Type library ${stem}")
  target_sources(${target} PRIVATE ${out}.cpp ${out}.h)
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
