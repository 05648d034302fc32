	.section .rodata
.LC0:
	.string	"tab\there \"quoted\" back\\slash\n"
.LC1:
	.string	"caf\303\251 \033[0m 100% it's"

	.text
	.globl	main
main:
	pushq	%rbp
	movq	%rsp, %rbp
	subq	$32, %rsp
	leaq	.LC0(%rip), %rax
	movq	%rax, -8(%rbp)
	leaq	.LC0(%rip), %rdi
	xorq	%rax, %rax
	call	puts
	movq	%rax, -16(%rbp)
	leaq	.LC1(%rip), %rax
	movq	%rax, -24(%rbp)
	leaq	.LC1(%rip), %rdi
	xorq	%rax, %rax
	call	puts
	movq	%rax, -32(%rbp)
	movq	$0, %rax
	movq	%rbp, %rsp
	popq	%rbp
	ret

	.section .note.GNU-stack,"",@progbits
