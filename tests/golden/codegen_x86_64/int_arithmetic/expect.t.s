	.text
	.globl	add
add:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$48, %rsp
	movq	%rdi, -8(%rbp)
	movq	%rsi, -16(%rbp)
	movslq	-8(%rbp), %rax
	movq	%rax, -24(%rbp)
	movslq	-16(%rbp), %rax
	movq	%rax, -32(%rbp)
	movq	-24(%rbp), %rax
	movl	%eax, %r10d
	movq	-32(%rbp), %rcx
	movl	%r10d, %eax
	addl	%ecx, %eax
	movq	%rax, -40(%rbp)
	movq	-40(%rbp), %rax
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.globl	quot
quot:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$48, %rsp
	movq	%rdi, -8(%rbp)
	movq	%rsi, -16(%rbp)
	movslq	-8(%rbp), %rax
	movq	%rax, -24(%rbp)
	movslq	-16(%rbp), %rax
	movq	%rax, -32(%rbp)
	movq	-24(%rbp), %rax
	movl	%eax, %r10d
	movq	-32(%rbp), %rcx
	movl	%r10d, %eax
	cltd
	idivl	%ecx
	movq	%rax, -40(%rbp)
	movq	-40(%rbp), %rax
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.globl	rem
rem:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$48, %rsp
	movq	%rdi, -8(%rbp)
	movq	%rsi, -16(%rbp)
	movq	-8(%rbp), %rax
	movq	%rax, -24(%rbp)
	movq	-16(%rbp), %rax
	movq	%rax, -32(%rbp)
	movq	-24(%rbp), %rax
	movq	%rax, %r10
	movq	-32(%rbp), %rcx
	movq	%r10, %rax
	cqto
	idivq	%rcx
	movq	%rdx, %rax
	movq	%rax, -40(%rbp)
	movq	-40(%rbp), %rax
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.globl	less
less:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$48, %rsp
	movq	%rdi, -8(%rbp)
	movq	%rsi, -16(%rbp)
	movslq	-8(%rbp), %rax
	movq	%rax, -24(%rbp)
	movslq	-16(%rbp), %rax
	movq	%rax, -32(%rbp)
	movq	-24(%rbp), %rax
	movl	%eax, %r10d
	movq	-32(%rbp), %rcx
	cmpl	%ecx, %r10d
	setl	%al
	movzbq	%al, %rax
	movq	%rax, -40(%rbp)
	movq	-40(%rbp), %rax
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.section .note.GNU-stack,"",@progbits
