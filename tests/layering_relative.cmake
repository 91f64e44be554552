# The layering check refuses relative includes and names the file and line of each: runs it on a
# small tree holding a ".." include and a quoted include of a header beside the file.
# Run as: cmake -DCHECK=<layering.cmake> -DWORK=<scratch folder> -P layering_relative.cmake
file(REMOVE_RECURSE ${WORK})
file(WRITE ${WORK}/Platform/Kernel/a.h "#pragma once\n")
file(WRITE ${WORK}/Platform/Kernel/b.h "#pragma once\n\n#include \"a.h\"\n")
file(WRITE ${WORK}/Runtime/c.h "#pragma once\n// c\n#include \"Platform/Kernel/a.h\"\n#include \"../Platform/Kernel/a.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -P ${CHECK} RESULT_VARIABLE result ERROR_VARIABLE out
                OUTPUT_VARIABLE out_std)
foreach(expected "Platform/Kernel/b.h:3: #include \"a.h\"" "Runtime/c.h:4: #include \"../Platform/Kernel/a.h\"")
  string(FIND "${out}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "the layering check did not refuse ${expected} (result ${result}):\n${out}${out_std}")
  endif()
endforeach()
string(FIND "${out}" "Runtime/c.h:3" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the layering check refused an include by its full path:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK})
