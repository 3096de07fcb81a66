# Resources of modules, and the built-in system modules' export tables.

# aur_resources(<target> <script.rc> [DEPENDS <files>...])
# Compiles the script with tools/rc at build time and adds the result to <target>, an
# executable or shared library: the resources belong to that module. A module has one script
# (it may #include others). Includes and data files are looked for beside the script that
# names them, then in the calling folder, its build folder (for generated files, which belong
# in DEPENDS too), the top of the tree and the top of the build tree (for files other folders
# generate). Headers and data files read are tracked, so editing
# one recompiles the script. A MESSAGETABLE statement names a message file in the text form
# that tools/rc/message_compiler.h describes (MessageId=, Language=, text, ".").
function(aur_resources target script)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_target_property(existing ${target} AUR_RESOURCE_SCRIPT)
  if(existing)
    message(FATAL_ERROR "aur_resources: ${target} already has the resource script ${existing}")
  endif()
  get_filename_component(script_path ${script} ABSOLUTE)
  get_filename_component(stem ${script} NAME_WE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_${stem}_resources.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND aur-rc -I ${CMAKE_CURRENT_SOURCE_DIR} -I ${CMAKE_CURRENT_BINARY_DIR} -I ${PROJECT_SOURCE_DIR}
            -I ${PROJECT_BINARY_DIR}
            --depfile ${output}.d -o ${output} ${script_path}
    DEPENDS aur-rc ${script_path} ${ARG_DEPENDS}
    DEPFILE ${output}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  set_target_properties(${target} PROPERTIES AUR_RESOURCE_SCRIPT ${script_path})
endfunction()

# aur_satellite(<name> <module> <language-code> <script.rc> [DEPENDS <files>...])
# A satellite language library of <module>: a shared object that holds nothing but the
# script's resources, built into the module's folder. Its file name is the module's file name
# with ".lang-<code>" in front of ".so", or with ".lang-<code>.so" appended when the module's
# name has no ".so": the program busprobe gets busprobe.lang-de.so, the library libaur.so gets
# libaur.lang-de.so. LoadLibraryW("busprobe.lang-de.dll") finds it beside the program. It holds
# no code: it links nothing, not even the C library, and runs nothing when it is loaded.
function(aur_satellite name module code script)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  get_target_property(type ${module} TYPE)
  get_target_property(output_name ${module} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${module})
  endif()
  if(type STREQUAL "EXECUTABLE")
    get_target_property(suffix ${module} SUFFIX)
    if(suffix)
      string(APPEND output_name ${suffix})
    endif()
    set(folder_property RUNTIME_OUTPUT_DIRECTORY)
  elseif(type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
    get_target_property(prefix ${module} PREFIX)
    if(NOT prefix AND NOT prefix STREQUAL "")
      set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
    endif()
    set(output_name ${prefix}${output_name})
    set(folder_property LIBRARY_OUTPUT_DIRECTORY)
  else()
    message(FATAL_ERROR "aur_satellite: ${module} is neither a program nor a shared library")
  endif()
  string(REGEX REPLACE "\\.so$" "" base ${output_name})

  add_library(${name} SHARED)
  aur_resources(${name} ${script} DEPENDS ${ARG_DEPENDS})
  set_target_properties(${name} PROPERTIES
    PREFIX "" OUTPUT_NAME "${base}.lang-${code}" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY "$<TARGET_FILE_DIR:${module}>"
    LINKER_LANGUAGE CXX)
  # Data only: no instrumentation, no start files, no libraries.
  target_compile_options(${name} PRIVATE -fno-sanitize=all)
  target_link_options(${name} PRIVATE -nostdlib -fno-sanitize=all)
  add_dependencies(${module} ${name})
endfunction()

# aur_builtin_exports(<library> <tag>...)
# Keeps the export tables that <library> declares with AUR_BUILTIN_EXPORTS(<tag>, ...)
# (platform/kernel/builtin_modules.h) in every program and shared object linking it.
function(aur_builtin_exports library)
  foreach(tag IN LISTS ARGN)
    target_link_options(${library} INTERFACE "LINKER:--undefined=aur_builtin_exports_${tag}")
  endforeach()
endfunction()
