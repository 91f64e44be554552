# Checks that the layers include one way only, from the include lines of every source:
#   Platform                  nothing of the system, the simulator, tests or tools
#   AVStreamDriver/Runtime    Platform and itself
#   IOApi                     Platform, itself and AVStreamDriver/Runtime
#   AVStreamDriver            no simulator
#   Plivexprops               Platform, itself and the property protocol header alone
#   CardSim                   Platform and itself
#   tests/, tools/            included only by tests and tools (tools never include tests)
# Run as: cmake -DROOT=<source root> -P layering.cmake
if(NOT ROOT)
  message(FATAL_ERROR "layering.cmake: set ROOT to the source root")
endif()

# allowed_<layer>: include prefixes the layer may use; an include of a project folder outside them fails.
set(project_prefixes Platform/ AVStreamDriver/ IOApi/ CardSim/ Plivexprops/ tests/ tools/ bench/)
set(allowed_Platform Platform/)
set(allowed_Runtime Platform/ AVStreamDriver/Runtime/)
set(allowed_IOApi Platform/ IOApi/ AVStreamDriver/Runtime/)
set(allowed_AVStreamDriver Platform/ AVStreamDriver/ IOApi/)
set(allowed_Plivexprops Platform/ Plivexprops/ AVStreamDriver/Ks/property_protocol.h)
set(allowed_CardSim Platform/ CardSim/)
set(allowed_bench Platform/ AVStreamDriver/ IOApi/ CardSim/ bench/)
set(allowed_tools Platform/ AVStreamDriver/ IOApi/ CardSim/ tools/)
set(allowed_tests ${project_prefixes})

set(failures "")
set(checked 0)
foreach(top Platform AVStreamDriver IOApi CardSim Plivexprops tools bench tests)
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
       ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.c ${ROOT}/${top}/*.inc)
  foreach(src ${sources})
    set(layer ${top})
    if(src MATCHES "^AVStreamDriver/Runtime/")
      set(layer Runtime)
    endif()
    file(STRINGS ${ROOT}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]+[\">]")
    math(EXPR checked "${checked} + 1")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" inc "${line}")
      set(is_project FALSE)
      foreach(p ${project_prefixes})
        string(FIND "${inc}" "${p}" at)
        if(at EQUAL 0)
          set(is_project TRUE)
        endif()
      endforeach()
      if(NOT is_project)
        continue()
      endif()
      set(ok FALSE)
      foreach(p ${allowed_${layer}})
        string(FIND "${inc}" "${p}" at)
        if(at EQUAL 0)
          set(ok TRUE)
        endif()
      endforeach()
      if(NOT ok)
        string(APPEND failures "  ${src}: #include \"${inc}\" (${layer} may include only: ${allowed_${layer}})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the layering:\n${failures}")
endif()
message(STATUS "layering: ${checked} files, every include one-way")
