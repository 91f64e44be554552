# Checks that the layers include one way only, from the include lines of every source:
#   Platform                  nothing of the system, the simulator, tests or tools
#   Runtime                   Platform and itself
#   IOApi                     Platform, Runtime and itself; inside it one layer a folder,
#                             each including only itself and the layers before it:
#                               Core < Bus < Chips < Store < Firmware < Card < Families/<F> < Facade
#                             (Firmware includes no Card: the board-support root forwards its flash
#                             calls to the programmer root, never the other way). A family includes
#                             no other family; a folder outside the list is no layer and fails.
#   AVStreamDriver            Platform, Runtime, IOApi and itself, no simulator; inside it
#                             CardAccess includes no Ks header
#   Plivexprops               Platform, itself and the property protocol header alone
#   CardSim                   Platform and itself
#   tests/, tools/            included only by tests and tools (tools never include tests)
#   every file                no relative include ("../x.h", a header beside the file): full paths from the root
# Run as: cmake -DROOT=<source root> -P layering.cmake
if(NOT ROOT)
  message(FATAL_ERROR "layering.cmake: set ROOT to the source root")
endif()

# allowed_<layer>: include prefixes the layer may use; an include of a project folder outside them fails.
set(project_prefixes Platform/ Runtime/ AVStreamDriver/ IOApi/ CardSim/ Plivexprops/ tests/ tools/ bench/)
set(allowed_Platform Platform/)
set(allowed_Runtime Platform/ Runtime/)
# The SDK as a whole; each of its files is checked against its inner layer's list below, a subset.
set(allowed_IOApi Platform/ IOApi/ Runtime/)
set(allowed_AVStreamDriver Platform/ Runtime/ AVStreamDriver/ IOApi/)
set(allowed_Plivexprops Platform/ Plivexprops/ AVStreamDriver/CardAccess/property_protocol.h)
set(allowed_CardSim Platform/ CardSim/)
set(allowed_bench Platform/ Runtime/ AVStreamDriver/ IOApi/ CardSim/ bench/)
set(allowed_tools Platform/ Runtime/ AVStreamDriver/ IOApi/ CardSim/ tools/)
set(allowed_tests ${project_prefixes})

# The SDK's inner stack, lowest first; a family sits between Card and Facade.
set(iosdk_layers Core Bus Chips Store Firmware Card)
set(iosdk_families A7 Xilinx Plx)
# Every inner layer may include what the SDK may include from outside it.
set(iosdk_below ${allowed_IOApi})
list(REMOVE_ITEM iosdk_below IOApi/)
foreach(l ${iosdk_layers})
  list(APPEND iosdk_below IOApi/${l}/)
  set(allowed_IOApi.${l} ${iosdk_below})
endforeach()
foreach(f ${iosdk_families})
  set(allowed_IOApi.Families.${f} ${iosdk_below} IOApi/Families/${f}/)
endforeach()
set(allowed_IOApi.Facade ${iosdk_below} IOApi/Families/ IOApi/Facade/)

set(failures "")
set(checked 0)

# CardSim's inner order, lower first; a folder includes CardSim headers only of its own folder and
# of folders of a lower rank, so folders of one rank (Bus and Jtag; the families) never include each
# other. A CardSim folder missing from the list fails until it is given a rank.
#   0 Bus (I2C bus, chip SPI interface, card memory), Jtag
#   1 Signal     2 Chips     3 Fpga (pieces every family shares)
#   4 Families/A7, Families/Xilinx, Families/Plx     5 Cards
set(cardsim_rank_Bus 0)
set(cardsim_rank_Jtag 0)
set(cardsim_rank_Signal 1)
set(cardsim_rank_Chips 2)
set(cardsim_rank_Fpga 3)
set(cardsim_rank_Families/A7 4)
set(cardsim_rank_Families/Xilinx 4)
set(cardsim_rank_Families/Plx 4)
set(cardsim_rank_Cards 5)
# The folder of a CardSim path: the family folder under Families/, else the first folder.
function(cardsim_folder path out)
  string(REGEX REPLACE "^CardSim/(Families/[^/]+|[^/]+)/.*$" "\\1" folder "${path}")
  if(folder STREQUAL path)
    set(folder "")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()
file(GLOB_RECURSE cardsim_sources RELATIVE ${ROOT}
     ${ROOT}/CardSim/*.h ${ROOT}/CardSim/*.hpp ${ROOT}/CardSim/*.cpp ${ROOT}/CardSim/*.c ${ROOT}/CardSim/*.inc)
foreach(src ${cardsim_sources})
  cardsim_folder("${src}" from)
  if(from STREQUAL "" OR NOT DEFINED cardsim_rank_${from})
    string(APPEND failures "  ${src}: in no ranked CardSim folder (add its folder to the CardSim order)\n")
    continue()
  endif()
  file(STRINGS ${ROOT}/${src} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]CardSim/[^\">]+[\">]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" inc "${line}")
    cardsim_folder("${inc}" to)
    if(to STREQUAL from)
      continue()
    endif()
    if(NOT to STREQUAL "" AND DEFINED cardsim_rank_${to})
      if(cardsim_rank_${to} LESS cardsim_rank_${from})
        continue()
      endif()
    endif()
    string(APPEND failures "  ${src}: #include \"${inc}\" (CardSim/${from} includes of CardSim only itself and lower folders: Bus, Jtag < Signal < Chips < Fpga < Families/<family> < Cards)\n")
  endforeach()
endforeach()

foreach(top Platform Runtime AVStreamDriver IOApi CardSim Plivexprops tools bench tests)
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
       ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.c ${ROOT}/${top}/*.inc)
  foreach(src ${sources})
    set(layer ${top})
    if(top STREQUAL "IOApi")
      if(src MATCHES "^IOApi/Families/([^/]+)/")
        set(layer IOApi.Families.${CMAKE_MATCH_1})
      elseif(src MATCHES "^IOApi/([^/]+)/")
        set(layer IOApi.${CMAKE_MATCH_1})
      else()
        set(layer IOApi.none)
      endif()
    endif()
    if(layer MATCHES "^IOApi\\." AND NOT DEFINED allowed_${layer})
      string(APPEND failures "  ${src}: in no layer of the SDK's stack\n")
      continue()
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

# The line of `text` at which the first occurrence of `hit` starts.
function(line_of text hit out)
  string(FIND "${text}" "${hit}" at)
  string(SUBSTRING "${text}" 0 ${at} before)
  string(REGEX MATCHALL "\n" breaks "${before}")
  list(LENGTH breaks line)
  math(EXPR line "${line} + 1")
  set(${out} ${line} PARENT_SCOPE)
endfunction()

# Project headers are included by their full path from the root: an include with a "." or ".."
# step, or a quoted include found beside the including file, is relative and fails with its line.
set(relative_failures "")
foreach(top Platform Runtime AVStreamDriver IOApi CardSim Plivexprops tools bench tests)
  file(GLOB_RECURSE sources RELATIVE ${ROOT}
       ${ROOT}/${top}/*.h ${ROOT}/${top}/*.hpp ${ROOT}/${top}/*.cpp ${ROOT}/${top}/*.c ${ROOT}/${top}/*.inc)
  foreach(src ${sources})
    get_filename_component(dir ${ROOT}/${src} DIRECTORY)
    file(READ ${ROOT}/${src} text)
    string(REGEX MATCHALL "(^|\n)[ \t]*#[ \t]*include[ \t]*[\"<][^\">\n]+[\">]" hits "${text}")
    foreach(hit IN LISTS hits)
      string(REGEX REPLACE "^\n" "" hit "${hit}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]$" "\\1" quote "${hit}")
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]$" "\\2" inc "${hit}")
      set(relative FALSE)
      if(inc MATCHES "(^|/)\\.\\.?/")
        set(relative TRUE)
      elseif(quote STREQUAL "\"" AND EXISTS ${dir}/${inc})
        set(relative TRUE)
      endif()
      if(relative)
        line_of("${text}" "${hit}" line)
        string(STRIP "${hit}" hit)
        string(APPEND relative_failures "  ${src}:${line}: ${hit} (include project headers by their full path from the source root)\n")
      endif()
    endforeach()
  endforeach()
endforeach()
if(relative_failures)
  message(FATAL_ERROR "Relative includes:\n${relative_failures}")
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
    line_of("${text}" "${hit}" line)
    string(STRIP "${hit}" hit)
    string(APPEND inner_failures "  ${src}:${line}: ${hit} (CardAccess includes no AVStreamDriver/Ks/ header)\n")
  endforeach()
endforeach()
if(inner_failures)
  message(FATAL_ERROR "Includes against the layering inside AVStreamDriver:\n${inner_failures}")
endif()
message(STATUS "layering: ${checked} files, every include one-way")
