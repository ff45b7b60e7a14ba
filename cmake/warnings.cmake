# One set of warnings for every target of the project.
function(lumaro_warnings target)
    target_compile_options(${target} PRIVATE
        -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Woverloaded-virtual -Wundef
        -Werror=return-type)
    # In a batched build a file's private types are not in the compiled file's own anonymous
    # namespace, and GCC then warns that a coroutine frame holding one "uses the anonymous namespace".
    if(LUMARO_UNITY)
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(LUMARO_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    target_compile_definitions(${target} PRIVATE
        QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_CAST_FROM_BYTEARRAY QT_NO_FOREACH)
endfunction()
