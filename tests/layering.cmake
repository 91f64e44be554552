# Checks that the layers include one way only, from the include lines of every source:
#   Platform                  nothing of the system, the simulator, tests or tools
#   Runtime                   Platform and itself
#   IOApi                     Platform, Runtime and itself
#   AVStreamDriver            Platform, Runtime, IOApi and itself, no simulator; inside it
#                             CardAccess includes no Ks header
#   Plivexprops               Platform, itself and the property protocol header alone
#   CardSim                   Platform and itself
#   tests/, tools/            included only by tests and tools (tools never include tests)
# Run as: cmake -DROOT=<source root> -P layering.cmake
if(NOT ROOT)
  message(FATAL_ERROR "layering.cmake: set ROOT to the source root")
endif()

# allowed_<layer>: include prefixes the layer may use; an include of a project folder outside them fails.
set(project_prefixes Platform/ Runtime/ AVStreamDriver/ IOApi/ CardSim/ Plivexprops/ tests/ tools/ bench/)
set(allowed_Platform Platform/)
set(allowed_Runtime Platform/ Runtime/)
set(allowed_IOApi Platform/ IOApi/ Runtime/)
set(allowed_AVStreamDriver Platform/ Runtime/ AVStreamDriver/ IOApi/)
set(allowed_Plivexprops Platform/ Plivexprops/ AVStreamDriver/CardAccess/property_protocol.h)
set(allowed_CardSim Platform/ CardSim/)
set(allowed_bench Platform/ Runtime/ AVStreamDriver/ IOApi/ CardSim/ bench/)
set(allowed_tools Platform/ Runtime/ AVStreamDriver/ IOApi/ CardSim/ tools/)
set(allowed_tests ${project_prefixes})

set(failures "")
set(checked 0)
foreach(top Platform Runtime AVStreamDriver IOApi CardSim Plivexprops tools bench tests)
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
       ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.c ${ROOT}/${top}/*.inc)
  foreach(src ${sources})
    set(layer ${top})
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

# Inside AVStreamDriver the card access layer lies below the KS front end: CardAccess includes no
# Ks header. A failure names the file, the line and the include.
set(inner_failures "")
file(GLOB_RECURSE card_access_sources RELATIVE ${ROOT}
     ${ROOT}/AVStreamDriver/CardAccess/*.h ${ROOT}/AVStreamDriver/CardAccess/*.cpp)
foreach(src ${card_access_sources})
  file(READ ${ROOT}/${src} text)
  string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*[\"<]AVStreamDriver/Ks/[^\">]*[\">]" hits "${text}")
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE "^\n" "" hit "${hit}")
    string(FIND "${text}" "${hit}" at)
    string(SUBSTRING "${text}" 0 ${at} before)
    string(REGEX MATCHALL "\n" breaks "${before}")
    list(LENGTH breaks line)
    math(EXPR line "${line} + 1")
    string(STRIP "${hit}" hit)
    string(APPEND inner_failures "  ${src}:${line}: ${hit} (CardAccess includes no AVStreamDriver/Ks/ header)\n")
  endforeach()
endforeach()
if(inner_failures)
  message(FATAL_ERROR "Includes against the layering inside AVStreamDriver:\n${inner_failures}")
endif()
message(STATUS "layering: ${checked} files, every include one-way")
