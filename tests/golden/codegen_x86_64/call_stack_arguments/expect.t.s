	.text
	.globl	main
main:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$32, %rsp
	subq	$8, %rsp
	movq	$7, %rax
	pushq	%rax
	movq	$1, %rdi
	movq	$2, %rsi
	movq	$3, %rdx
	movq	$4, %rcx
	movq	$5, %r8
	movq	$6, %r9
	xorq	%rax, %rax
	call	f7
	addq	$16, %rsp
	movq	%rax, -8(%rbp)
	movq	$8, %rax
	pushq	%rax
	movq	$7, %rax
	pushq	%rax
	movq	$1, %rdi
	movq	$2, %rsi
	movq	$3, %rdx
	movq	$4, %rcx
	movq	$5, %r8
	movq	$6, %r9
	xorq	%rax, %rax
	call	f8
	addq	$16, %rsp
	movq	%rax, -16(%rbp)
	movq	-8(%rbp), %rax
	movl	%eax, %r10d
	movq	-16(%rbp), %rcx
	movl	%r10d, %eax
	addl	%ecx, %eax
	movq	%rax, -24(%rbp)
	movq	-24(%rbp), %rax
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.section .note.GNU-stack,"",@progbits
