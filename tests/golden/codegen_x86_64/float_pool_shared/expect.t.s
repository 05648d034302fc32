	.text
	.globl	one
one:
	pushq	%rbp
	movq	%rsp, %rbp
	movsd	.LCf_0(%rip), %xmm0
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.globl	two
two:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$32, %rsp
	movsd	%xmm0, -8(%rbp)
	movsd	-8(%rbp), %xmm0
	movsd	%xmm0, -16(%rbp)
	movsd	-16(%rbp), %xmm0
	movsd	.LCf_0(%rip), %xmm1
	mulsd	%xmm1, %xmm0
	movsd	%xmm0, -24(%rbp)
	movsd	-24(%rbp), %xmm0
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.section .rodata
	.align 8
.LCf_0:
	.quad 4609434218613702656

	.section .note.GNU-stack,"",@progbits
