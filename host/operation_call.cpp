// The execute-function call of host/operation_call.h: two instructions that move the block into
// the first argument register and jump to the function, which returns straight to our caller.
#include "host/operation_call.h"

#if defined(__x86_64__)
asm(R"(
    .text
    .p2align 4
    .globl HostCallExecute
    .hidden HostCallExecute
    .type HostCallExecute, @function
HostCallExecute:
    .cfi_startproc
    movq %rdi, %rax
    movq %rsi, %rdi
    jmp *%rax
    .cfi_endproc
    .size HostCallExecute, .-HostCallExecute
)");
#elif defined(__aarch64__)
asm(R"(
    .text
    .p2align 2
    .globl HostCallExecute
    .hidden HostCallExecute
    .type HostCallExecute, %function
HostCallExecute:
    .cfi_startproc
    mov x16, x0
    mov x0, x1
    br x16
    .cfi_endproc
    .size HostCallExecute, .-HostCallExecute
)");
#else
#error "HostCallExecute: no call sequence for this processor"
#endif
